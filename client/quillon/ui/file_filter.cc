/*
 * Rewrites a "text|mask" filter string for QFileDialog by walking its parts two at a time.
 */
#include "client/quillon/ui/file_filter.h"

#include <QStringList>

namespace quillon {

QString DialogFilter(const QString& aFilter) {
  const QStringList parts = aFilter.split(QLatin1Char('|'));
  QStringList filters;
  // "原稿(*.docx)|*.docx;*.txt" gives two parts; the text is cut to "原稿" and the pair becomes "原稿
  // (*.docx *.txt)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString text = parts[i].trimmed();
    if (text.endsWith(QLatin1Char(')'))) {
      const qsizetype open = text.lastIndexOf(QLatin1Char('('));
      if (open >= 0) text = text.left(open).trimmed();
    }
    QStringList masks;
    for (const QString& mask : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      masks << mask.trimmed();
    // With no text the masks name themselves: "|*.txt" becomes "*.txt (*.txt)".
    if (text.isEmpty()) text = masks.join(QLatin1Char(' '));
    filters << text + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  // An odd count means a last text without a mask. An empty filter is one empty part and gives an
  // empty result.
  if (parts.size() % 2 == 1 && !parts.back().trimmed().isEmpty()) filters << parts.back().trimmed();
  return filters.join(QStringLiteral(";;"));
}

}  // namespace quillon
