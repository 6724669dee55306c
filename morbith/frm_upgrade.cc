#include "morbith/frm_upgrade.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>
#include <mutex>

#include "client/framework/background_threads.h"
#include "client/framework/log_front.h"
#include "client/framework/log_time.h"
#include "client/framework/ui_dispatch.h"

namespace {

constexpr int kTitleBarHeight = 40;
const QColor kTitleColor(38, 110, 196);
const QColor kFrameColor(150, 165, 185);
// The family the window asks for; the CJK face of this system stands in.
const char* const kFontFamily = "微软雅黑";

QFont WindowFont(int pixels, bool bold = false) {
  static std::once_flag once;
  std::call_once(once, [] {
    QFont::insertSubstitution(QString::fromUtf8(kFontFamily), QStringLiteral("Noto Sans CJK SC"));
  });
  QFont font(QString::fromUtf8(kFontFamily));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// The program's icon: a download arrow on the title colour.
QPixmap IconPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
  p.setPen(QPen(kTitleColor, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const double c = size / 2.0;
  p.drawLine(QPointF(c, size * 0.2), QPointF(c, size * 0.62));
  p.drawPolyline(QPolygonF({QPointF(size * 0.3, size * 0.45), QPointF(c, size * 0.66),
                            QPointF(size * 0.7, size * 0.45)}));
  p.drawLine(QPointF(size * 0.25, size * 0.8), QPointF(size * 0.75, size * 0.8));
  return pixmap;
}

// A one-line label that ends a text too long for it in "…" instead of
// cutting it off; text() keeps the whole text, the tool tip shows it.
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    setToolTip(shown == text() ? QString() : text());
  }
};

QToolButton* TitleButton(const QString& glyph, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(glyph);
  button->setFixedSize(kTitleBarHeight + 6, kTitleBarHeight);
  button->setFont(WindowFont(16));
  button->setStyleSheet(QStringLiteral(
      "QToolButton { color: white; border: none; background: transparent; }"
      "QToolButton:hover { background: rgba(255, 255, 255, 50); }"));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TfrmUpgrade::TfrmUpgrade(const QStringList& args, std::function<void()> end_program)
    : end_program_(std::move(end_program)) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("升级程序"));
  setWindowIcon(QIcon(IconPixmap(64)));
  setFont(WindowFont(14));
  setFixedSize(kWidth, kHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
  }

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(1, 1, 1, 1);  // inside the frame
  page->setSpacing(0);
  page->addWidget(MakeTitleBar());
  TitleText->setText(args.isEmpty() ? QString() : args.first());

  auto* body = new QVBoxLayout;
  body->setContentsMargins(32, 24, 32, 22);
  body->setSpacing(10);
  auto* waiting = new QLabel(QStringLiteral("正在升级，请稍候…"), this);
  waiting->setFont(WindowFont(20));
  waiting->setStyleSheet(QStringLiteral("color: #202020;"));
  body->addWidget(waiting);
  TextTitle = new QLabel(QStringLiteral("正在获取更新信息"), this);
  TextTitle->setStyleSheet(QStringLiteral("color: #505860;"));
  TextTitle->setWordWrap(true);
  TextTitle->setMinimumHeight(40);
  TextTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  body->addWidget(TextTitle);
  auto* progress_row = new QHBoxLayout;
  progress_row->setSpacing(12);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setFixedHeight(10);
  ProgressBar1->setStyleSheet(QStringLiteral(
      "QProgressBar { border: none; border-radius: 5px; background: #e3e8ef; }"
      "QProgressBar::chunk { border-radius: 5px; background: #266ec4; }"));
  progress_row->addWidget(ProgressBar1, 1);
  textProgress = new QLabel(QStringLiteral("0 %"), this);
  textProgress->setMinimumWidth(64);
  textProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  progress_row->addWidget(textProgress);
  body->addLayout(progress_row);
  body->addStretch(1);
  auto* button_row = new QHBoxLayout;
  button_row->addStretch(1);
  BtnCancel = new QPushButton(QStringLiteral("停止"), this);
  BtnCancel->setFixedSize(96, 32);
  BtnCancel->setStyleSheet(QStringLiteral(
      "QPushButton { color: #266ec4; background: white; border: 1px solid #266ec4;"
      " border-radius: 4px; }"
      "QPushButton:hover { background: #eef4fc; }"));
  button_row->addWidget(BtnCancel);
  body->addLayout(button_row);
  page->addLayout(body, 1);

  QObject::connect(BtnCancel, &QPushButton::clicked, this, [this] { Stop(); });
  QObject::connect(BtnClose, &QToolButton::clicked, this, [this] { Stop(); });
  QObject::connect(BtnMin, &QToolButton::clicked, this, [this] { showMinimized(); });
  stop_wait_.setSingleShot(true);
  QObject::connect(&stop_wait_, &QTimer::timeout, this, [this] { EndProgram(); });
  open_ = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  Bind();
}

TfrmUpgrade::~TfrmUpgrade() {
  // Should the program end before the worker, the worker finds the stop.
  stop_->requested = true;
}

QWidget* TfrmUpgrade::MakeTitleBar() {
  title_bar_ = new QWidget(this);
  title_bar_->setFixedHeight(kTitleBarHeight);
  title_bar_->installEventFilter(this);
  auto* row = new QHBoxLayout(title_bar_);
  row->setContentsMargins(12, 0, 0, 0);
  row->setSpacing(8);
  auto* icon = new QLabel(title_bar_);
  icon->setPixmap(IconPixmap(20));
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon);
  TitleText = new ElidedLabel(title_bar_);
  TitleText->setMinimumWidth(0);
  TitleText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  TitleText->setFont(WindowFont(14, true));
  TitleText->setStyleSheet(QStringLiteral("color: white;"));
  TitleText->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(TitleText, 1);
  BtnMin = TitleButton(QStringLiteral("—"), title_bar_);
  BtnClose = TitleButton(QStringLiteral("✕"), title_bar_);
  row->addWidget(BtnMin);
  row->addWidget(BtnClose);
  return title_bar_;
}

void TfrmUpgrade::Bind() {
  // The worker's events run here later; a window gone by then is skipped.
  const QPointer<TfrmUpgrade> self(this);
  observable_->UpdateBegin = [self](const std::string& m) { if (self) self->OnUpdateBegin(m); };
  observable_->UpdateInfo = [self](const std::string& m) { if (self) self->OnUpdateinfo(m); };
  observable_->OccurError = [self](const std::string& m) { if (self) self->OnOccurError(m); };
  observable_->UpdateStatus = [self](int64_t max, int64_t cur) {
    if (self) self->OnUpdateStatus(max, cur);
  };
  observable_->UpdateEnd = [self](const std::string& m) { if (self) self->OnUpdateEnd(m); };
}

bool TfrmUpgrade::FormShow(const std::string& job_path) {
  TLog::O(lolDebug, "TfrmUpgrade.FormShow");
  if (!LoadUpgradeParams(job_path, params_.get())) {
    TLog::O(lolDebug, "没有升级任务: %s", job_path.c_str());
    return false;
  }
  worker_running_ = true;
  const QPointer<TfrmUpgrade> self(this);
  auto run = std::make_shared<TUpgradeRunable>(
      observable_, params_, stop_, [self](const std::string& path) {
        ts_client::PostToUi([self, path] { if (self) self->OpenFile(path); });
      });
  ts_client::StartBackgroundThread([run, self] {
    TLog::O(lolDebug, "%s TfrmUpgrade.Run", ts_client::NowText("%Y/%m/%d %H:%M:%S").c_str());
    run->Run();
    ts_client::PostToUi([self] { if (self) self->WorkerDone(); });
  });
  return true;
}

void TfrmUpgrade::Stop() {
  TLog::O(lolDebug, "TfrmUpgrade.Stop");
  stop_->requested = true;
  hide();
  if (!worker_running_)
    EndProgram();
  else if (!stop_wait_.isActive())
    stop_wait_.start(kStopWaitMs);
}

void TfrmUpgrade::WorkerDone() {
  worker_running_ = false;
  hide();
  EndProgram();
}

void TfrmUpgrade::EndProgram() {
  if (ended_) return;
  ended_ = true;
  stop_wait_.stop();
  if (end_program_) end_program_();
}

void TfrmUpgrade::OpenFile(const std::string& path) {
  if (stop_->requested || !open_) return;
  open_(QString::fromStdString(path));
}

void TfrmUpgrade::OnUpdateBegin(const std::string& aMsg) {
  TextTitle->setText(QString::fromStdString(aMsg));
  ProgressBar1->setMinimum(0);
  ProgressBar1->setValue(0);
}

void TfrmUpgrade::OnUpdateinfo(const std::string& aMsg) {
  TextTitle->setText(QString::fromStdString(aMsg));
}

void TfrmUpgrade::OnOccurError(const std::string& aError) {
  TextTitle->setText(QString::fromStdString(aError));
}

void TfrmUpgrade::OnUpdateEnd(const std::string& aMsg) {
  TextTitle->setText(QString::fromStdString(aMsg));
}

void TfrmUpgrade::OnUpdateStatus(int64_t aMaxByte, int64_t aCurrByte) {
  const int64_t max = aMaxByte == 0 ? 100 : aMaxByte;
  textProgress->setText(QString::asprintf("%.0f ", aCurrByte * 100.0 / max) + "%");
  // The bar holds ints: lengths past 2 GiB are scaled down to fit.
  int shift = 0;
  while ((max >> shift) > INT_MAX) ++shift;
  ProgressBar1->setRange(0, static_cast<int>(max >> shift));
  ProgressBar1->setValue(static_cast<int>(std::min(aCurrByte, max) >> shift));
}

void TfrmUpgrade::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.fillRect(QRect(0, 0, width(), kTitleBarHeight + 1), kTitleColor);
  p.setPen(kFrameColor);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfrmUpgrade::closeEvent(QCloseEvent* event) {
  // Closing is stopping: the window goes at once, the program with the worker.
  event->accept();
  if (!ended_) Stop();
}

bool TfrmUpgrade::eventFilter(QObject* watched, QEvent* event) {
  if (watched != title_bar_) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return QWidget::eventFilter(watched, event);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint at = mouse->globalPosition().toPoint();
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    dragging_ = true;
    grab_offset_ = at - frameGeometry().topLeft();
    return true;
  }
  if (type == QEvent::MouseMove && dragging_) {
    move(at - grab_offset_);
    return true;
  }
  if (type == QEvent::MouseButtonRelease) dragging_ = false;
  return QWidget::eventFilter(watched, event);
}
