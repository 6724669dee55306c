// A file chooser's filter as the document library and the project page
// give it, "text|mask|text|mask" with masks joined by ";" (as
// "原稿文件(*.docx;*.txt)|*.docx;*.txt"), in QFileDialog's form: one
// "text (mask mask)" per pair, joined by ";;". A text's own trailing
// "(...)" gives way to the mask, so that it is not shown twice. A last
// text without a mask stands alone.
#pragma once

#include <QString>

namespace quillon {

QString DialogFilter(const QString& aFilter);

}  // namespace quillon
