// The form's builders: every element of TForm1 with its text, font, size and place. What the
// elements do is in window/velmora.cpp.

#include "window/layout.h"

#include <chrono>
#include <functional>

#include <QAbstractItemView>
#include <QGridLayout>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionComboBox>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "control/runtexts.h"
#include "control/sitestate.h"
#include "window/boundary.h"
#include "window/pictures.h"
#include "window/readline.h"
#include "window/sitelistmodel.h"
#include "window/sitelistview.h"
#include "window/statusbar.h"
#include "window/velmora.h"
#include "window/workerline.h"

namespace {

const char* const RulesLines[] = {
  "查找规则如下:每个站点首页若发现含Email地址的网页,则将此网",
  "页保存,停止查找.(若>300k也停止)",
  "若首页没发现,则找下一级,若下一级任何一个网页含Email地址也",
  "保存并停止.(若>300k也停止)",
  "若首页和下一级也没有,则不继续查找.",
};

constexpr int WorkerLineSpacing = 19;
constexpr int WorkerTextHeight = 17;
// Inside a tall window manager's frame the start size leaves the panel less than the room of
// lines 19 px apart: they close up, down to a status text's height, rather than run under the
// tallies.
constexpr int TightestLineSpacing = WorkerTextHeight;
constexpr int WorkerMargin = 4;
constexpr std::chrono::milliseconds ProgressTellInterval{5000};
constexpr int WorkerTextLeft = 114;
constexpr int WorkerTextWidth = 422;  // until the panel is placed: then what the window leaves

// Where the whole list's line stands below ten lines ASpacing apart: close below them, and
// never over the tenth.
constexpr int OverallLineTop(int ASpacing)
{
  return std::max(2 + SlotCount * ASpacing, 4 + (SlotCount - 1) * ASpacing + WorkerTextHeight);
}

// The panel's height for lines ASpacing apart: the ten, the whole list's line and its bottom
// pixel.
constexpr int WorkerLinesHeight(int ASpacing)
{
  return OverallLineTop(ASpacing) + WorkerTextHeight + 1;
}

// The worker lines' panel: its children are placed by OnResize, for the panel's size.
class TWorkerPanel : public QWidget {
public:
  std::function<void(QSize ASize)> OnResize;

protected:
  void resizeEvent(QResizeEvent* AEvent) override
  {
    QWidget::resizeEvent(AEvent);
    if (OnResize)
      OnResize(size());
  }
};

// The banner picture, right-aligned and centred in its height: a strip narrower than the
// picture shows its right part. Qt's own label takes that part from the wrong place of a
// picture drawn for a screen of more than one pixel a point, cutting the "@" at the right.
class TBanner : public QLabel {
public:
  using QLabel::QLabel;

protected:
  void paintEvent(QPaintEvent*) override
  {
    const QPixmap Shown = pixmap();
    if (Shown.isNull())
      return;
    const QSizeF Size = Shown.deviceIndependentSize();
    QPainter Painter(this);
    Painter.drawPixmap(QPointF(width() - Size.width(), (height() - Size.height()) / 2), Shown);
  }
};

// SimSun is asked for by name; where it is missing these give the same look and, unlike the
// system's own fallback, do not depend on the locale. The same goes for the default font.
void InstallFontSubstitutions()
{
  static const bool Installed = [] {
    QFont::insertSubstitutions(QStringLiteral("SimSun"),
                               {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    return true;
  }();
  (void)Installed;
}

} // namespace

QFont SimSun(int APointSize, bool ABold)
{
  QFont Font(QStringLiteral("SimSun"), APointSize);
  Font.setBold(ABold);
  return Font;
}

QLabel* PlainLabel(const QString& AText, QWidget* AParent)
{
  auto* Label = new QLabel(AText, AParent);
  Label->setTextFormat(Qt::PlainText);
  return Label;
}

void TForm1::CreateForm()
{
  InstallFontSubstitutions();
  setWindowTitle(QStringLiteral("Velmorav1.2"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

  CreateToolBar();

  ColumnSplitter = new QSplitter(Qt::Horizontal);
  ColumnSplitter->setHandleWidth(8);
  ColumnSplitter->setChildrenCollapsible(false);
  ColumnSplitter->addWidget(CreateSiteColumn());
  ColumnSplitter->addWidget(CreateRightColumn());
  // A larger window gives the site list a third of its new room, the worker lines the rest.
  ColumnSplitter->setStretchFactor(0, 1);
  ColumnSplitter->setStretchFactor(1, 2);

  st = new TStatusBar({-1}, true);

  auto* Central = new QWidget(this);
  auto* Layout = new QVBoxLayout(Central);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(ColumnSplitter, 1);
  Layout->addWidget(st);
  setCentralWidget(Central);
  FitKindChooser();

  resize(FormWidth, FormHeight);
  FitLeastSize(QSize(0, 0));
  ColumnSplitter->setSizes({SiteColumnWidth, FormWidth - SiteColumnWidth - ColumnSplitter->handleWidth()});
  if (QScreen* Screen = screen())
    move(Screen->availableGeometry().center() - rect().center());
}

void TForm1::FitKindChooser()
{
  // In the window's font now: the site-count line keeps the room of a seven-digit count; the
  // chooser shares its height, and is as wide as its longest entry with a five-digit count.
  st1->setMinimumWidth(st1->fontMetrics().horizontalAdvance(WidgetText(SiteCountText(9999999))) + 8);
  SiteKindBox->setFixedHeight(st1->height() - 2);
  const QFontMetrics Metrics = SiteKindBox->fontMetrics();
  int Longest = 0;
  for (const char* Kind : SiteKindTexts)
    Longest = std::max(Longest, Metrics.horizontalAdvance(QStringLiteral("%1 (99999)").arg(QString::fromUtf8(Kind))));
  QStyleOptionComboBox Option;
  Option.initFrom(SiteKindBox);
  const QSize Needed = SiteKindBox->style()->sizeFromContents(QStyle::CT_ComboBox, &Option,
                                                              QSize(Longest, Metrics.height()), SiteKindBox);
  SiteKindBox->setMinimumWidth(Needed.width());
  // The popup is as wide as its longest entry, however narrow the box.
  SiteKindBox->view()->setMinimumWidth(SiteKindBox->view()->sizeHintForColumn(0) + 24);
}

void TForm1::CreateToolBar()
{
  // The top strip: the toolbar at the left, the banner at the right; on a narrow window the
  // banner gives way and shows its right part.
  auto* Strip = new QWidget(this);
  Strip->setFixedHeight(49);
  auto* Layout = new QHBoxLayout(Strip);
  Layout->setContentsMargins(0, 0, 4, 0);
  Layout->setSpacing(0);

  CommandBar = new QToolBar(Strip);
  CommandBar->setMovable(false);
  CommandBar->setFloatable(false);
  CommandBar->setFont(SimSun(9));
  CommandBar->setIconSize(QSize(16, 16));
  CommandBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  CommandBar->setAccessibleName(QStringLiteral("工具栏"));

  struct TCommand {
    QAction** Action;
    const char* Name;
    const char* Caption;
    const char* Picture;
    void (TForm1::*Handler)();
    const char* Keys;  // every command is reachable from the keyboard
  };
  // The pictures of toolbar images 0, 5, 1 and 4.
  const TCommand Commands[] = {
    {&acimporthost, "acimporthost", "从网页导入站点", "import", &TForm1::acimporthostExecute, "Ctrl+O"},
    {&accut, "accut", "清空列表", "clear", &TForm1::accutExecute, "Ctrl+Del"},
    {&acstart, "acstart", "开始", "start", &TForm1::acstartExecute, "F5"},
    {&acstop, "acstop", "停止", "stop", &TForm1::acstopExecute, "Shift+F5"},
  };
  for (const TCommand& Command : Commands) {
    QAction* Action = new QAction(QIcon(Picture(QString::fromLatin1(Command.Picture), QSize(16, 16))),
                                  QString::fromUtf8(Command.Caption), this);
    Action->setObjectName(QString::fromLatin1(Command.Name));
    Action->setShortcut(QKeySequence(QString::fromLatin1(Command.Keys)));
    Action->setToolTip(QStringLiteral("%1 (%2)").arg(Action->text(),
                                                   Action->shortcut().toString(QKeySequence::NativeText)));
    connect(Action, &QAction::triggered, this, [this, Handler = Command.Handler] {
      Guarded([&] { (this->*Handler)(); });
    });
    CommandBar->addAction(Action);
    QWidget* Button = CommandBar->widgetForAction(Action);
    Button->setFixedSize(91, 35);
    // Reached by Tab as well as by its key, and pressed by Space; a toolbar's buttons take no
    // focus of their own.
    Button->setFocusPolicy(Qt::TabFocus);
    *Command.Action = Action;
  }
  Layout->addWidget(CommandBar, 0, Qt::AlignVCenter);

  Banner = new TBanner(Strip);
  Banner->setPixmap(Picture(QStringLiteral("banner"), QSize(330, 41)));
  Banner->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Banner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  Banner->setFixedHeight(41);
  // What the picture shows, for those who do not see it.
  Banner->setAccessibleName(QStringLiteral("Velmora 网站Email查找"));
  Layout->addWidget(Banner, 1);
  setMenuWidget(Strip);
}

QWidget* TForm1::CreateSiteColumn()
{
  auto* Column = new QWidget;
  Column->setMinimumWidth(150);
  auto* Layout = new QVBoxLayout(Column);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(2);

  auto* Header = new QHBoxLayout;
  Header->setContentsMargins(4, 2, 2, 0);
  SiteListHeading = PlainLabel(QStringLiteral("站点列表"), Column);
  SiteListHeading->setFont(SimSun(10));
  BitBtn1 = new QPushButton(QIcon(Picture(QStringLiteral("mark_all"), QSize(16, 16))),
                            QStringLiteral("全部标为未找"), Column);
  BitBtn1->setFont(SimSun(10));
  BitBtn1->setFixedSize(124, 25);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });
  Header->addWidget(SiteListHeading);
  Header->addStretch(1);
  Header->addWidget(BitBtn1);
  Layout->addLayout(Header);

  tv = new TSiteListView(Column);
  tv->setFont(SimSun(10));
  tv->setIconSize(QSize(16, 16));
  tv->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tv->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  tv->setModel(FModel);
  tv->setAccessibleName(QStringLiteral("站点列表"));
  accopysites = new QAction(QStringLiteral("复制选中的网址"), this);
  accopysites->setObjectName(QStringLiteral("accopysites"));
  accopysites->setShortcut(QKeySequence::Copy);
  accopysites->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  accopysites->setEnabled(false);
  tv->addAction(accopysites);
  connect(accopysites, &QAction::triggered, this, &TForm1::accopysitesExecute);
  acexport = new QAction(QStringLiteral("导出结果…"), this);
  acexport->setObjectName(QStringLiteral("acexport"));
  acexport->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
  addAction(acexport);
  connect(acexport, &QAction::triggered, this, [this] { Guarded([this] { acexportExecute(); }); });
  acfailedlist = new QAction(QStringLiteral("导出连上服务器失败的站点列表"), this);
  acfailedlist->setObjectName(QStringLiteral("acfailedlist"));
  acfailedlist->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")));
  addAction(acfailedlist);
  connect(acfailedlist, &QAction::triggered, this, [this] { Guarded([this] { acfailedlistExecute(); }); });
  connect(tv->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    accopysites->setEnabled(tv->selectionModel()->hasSelection());
  });
  tv->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tv, &QWidget::customContextMenuRequested, this, &TForm1::ShowSiteMenu);
  // The menu key opens it too; Shift+F10 as elsewhere on the desktop.
  auto* MenuKey = new QShortcut(QKeySequence(QStringLiteral("Shift+F10")), tv, nullptr, nullptr,
                                Qt::WidgetWithChildrenShortcut);
  connect(MenuKey, &QShortcut::activated, this, [this] {
    ShowSiteMenu(tv->visualRect(tv->currentIndex()).center());
  });
  // HTML files dropped on the list are imported; the import runs the event loop while it adds
  // sites, so not inside the drop's own handling.
  connect(tv, &TSiteListView::FilesDropped, this, [this](const std::vector<std::string>& AFileNames) {
    QTimer::singleShot(0, this, [this, AFileNames] { ImportDropped(AFileNames); });
  });
  Layout->addWidget(tv, 1);

  st1 = new TStatusBar({-1}, false, Column);
  st1->SetText(0, WidgetText(SiteCountText(0)));
  // The kind chooser shares the site-count line's row, at its right (FitKindChooser).
  SiteKindBox = new QComboBox(Column);
  SiteKindBox->setObjectName(QStringLiteral("SiteKindBox"));
  SiteKindBox->setAccessibleName(QStringLiteral("显示的站点"));
  SiteKindBox->setToolTip(QStringLiteral("只显示一类站点 (Ctrl+L)"));
  SiteKindBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  SiteKindBox->setMinimumContentsLength(8);
  SiteKindBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  for (const char* Kind : SiteKindTexts)
    SiteKindBox->addItem(QString::fromUtf8(Kind));
  connect(SiteKindBox, &QComboBox::currentIndexChanged, this, &TForm1::SiteKindChosen);
  auto* KindKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+L")), this);
  connect(KindKey, &QShortcut::activated, this, [this] { SiteKindBox->setFocus(Qt::ShortcutFocusReason); });
  auto* CountRow = new QHBoxLayout;
  CountRow->setContentsMargins(0, 0, 0, 0);
  CountRow->setSpacing(2);
  CountRow->addWidget(st1, 1);
  CountRow->addWidget(SiteKindBox, 1, Qt::AlignBottom);
  Layout->addLayout(CountRow);
  return Column;
}

QWidget* TForm1::CreateRightColumn()
{
  auto* Column = new QWidget;
  Column->setMinimumWidth(200);
  auto* Layout = new QVBoxLayout(Column);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);

  Memo1 = new QTextEdit(Column);
  Memo1->setFont(SimSun(10));
  Memo1->setReadOnly(true);
  Memo1->setTabChangesFocus(true);
  Memo1->setAccessibleName(QStringLiteral("查找规则"));
  Memo1->setAcceptRichText(false);
  Memo1->setFixedHeight(80);
  Memo1->setLineWrapMode(QTextEdit::NoWrap);
  Memo1->document()->setDocumentMargin(2);
  QStringList Lines;
  for (const char* Line : RulesLines)
    Lines << QString::fromUtf8(Line);
  Memo1->setPlainText(Lines.join(QLatin1Char('\n')));
  // All five lines in 80 pixels, as with the bitmap font the memo was drawn for; CJK outline
  // fonts add a lot of leading.
  QTextCursor Cursor(Memo1->document());
  Cursor.select(QTextCursor::Document);
  QTextBlockFormat LineFormat;
  LineFormat.setLineHeight(14, QTextBlockFormat::FixedHeight);
  Cursor.mergeBlockFormat(LineFormat);
  QPalette MemoPalette = Memo1->palette();
  MemoPalette.setColor(QPalette::Base, QColor(255, 255, 0));
  MemoPalette.setColor(QPalette::Text, Qt::black);
  Memo1->setPalette(MemoPalette);
  Layout->addWidget(Memo1);

  Layout->addWidget(CreateWorkerLines(), 1);
  Layout->addWidget(CreateTallyBox());
  st2 = new TStatusBar({100, 200}, false, Column);
  Layout->addWidget(st2);
  return Column;
}

QWidget* TForm1::CreateWorkerLines()
{
  auto* Panel = new TWorkerPanel;
  for (int I = 0; I < SlotCount; ++I) {
    const size_t Slot = static_cast<size_t>(I);
    ThreadLabels[Slot] = PlainLabel(QStringLiteral("线程%1").arg(I + 1), Panel);
    ThreadLabels[Slot]->setFont(SimSun(10));
    ThreadLabels[Slot]->resize(41, 13);

    p[Slot] = new QProgressBar(Panel);
    p[Slot]->setRange(0, 100);
    p[Slot]->setValue(0);
    p[Slot]->setTextVisible(false);
    p[Slot]->resize(63, 16);
    p[Slot]->setAccessibleName(QStringLiteral("线程%1进度").arg(I + 1));

    s[Slot] = new TReadLine(QStringLiteral("线程%1").arg(I + 1), TWorkerLine::TellInterval, Panel);
    s[Slot]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    s[Slot]->setIndent(2);
    s[Slot]->resize(WorkerTextWidth, WorkerTextHeight);
  }

  ProgressLabel = PlainLabel(QStringLiteral("全部"), Panel);
  ProgressLabel->setFont(SimSun(10));
  ProgressLabel->resize(41, 13);
  ProgressBar = new QProgressBar(Panel);
  ProgressBar->setRange(0, 1000);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->resize(63, 16);
  ProgressBar->setAccessibleName(QStringLiteral("全部进度"));
  // Read by what it says, told of a change at most every few seconds: the count and the time
  // left change all the time in a long run.
  ProgressLine = new TReadLine(QString(), ProgressTellInterval, Panel);
  ProgressLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ProgressLine->setIndent(2);
  ProgressLine->resize(WorkerTextWidth, WorkerTextHeight);

  // The lines share the panel's height evenly, never closer than TightestLineSpacing; the whole
  // list's line stands close below the ten, and the status texts end a margin before the right
  // edge.
  const auto Place = [this](QSize ASize) {
    int Spacing = WorkerLineSpacing + std::max(ASize.height() - WorkerLinesHeight(WorkerLineSpacing), 0) / SlotCount;
    while (Spacing > TightestLineSpacing && WorkerLinesHeight(Spacing) > ASize.height())
      --Spacing;
    const int Width = std::max(ASize.width() - WorkerTextLeft - WorkerMargin, 0);
    const auto Line = [&](QLabel* ALabel, QProgressBar* ABar, QLabel* AText, int AY) {
      ALabel->move(WorkerMargin, AY + 2);
      ABar->move(48, AY);
      AText->setGeometry(WorkerTextLeft, AY, Width, AText->height());
    };
    for (size_t Slot = 0; Slot < SlotCount; ++Slot)
      Line(ThreadLabels[Slot], p[Slot], s[Slot], 4 + static_cast<int>(Slot) * Spacing);
    Line(ProgressLabel, ProgressBar, ProgressLine, OverallLineTop(Spacing));
  };
  Place(QSize(WorkerTextLeft + WorkerTextWidth + WorkerMargin, WorkerLinesHeight(WorkerLineSpacing)));
  Panel->setMinimumHeight(WorkerLinesHeight(TightestLineSpacing));
  Panel->OnResize = Place;
  FLinePacer = std::make_unique<TFramePacer>(Panel);
  return Panel;
}

QWidget* TForm1::CreateTallyBox()
{
  TallyBox = new QFrame;
  TallyBox->setFixedHeight(67);
  TallyBox->setAutoFillBackground(true);
  QPalette White = TallyBox->palette();
  White.setColor(QPalette::Window, Qt::white);
  TallyBox->setPalette(White);

  auto* Grid = new QGridLayout(TallyBox);
  Grid->setContentsMargins(4, 2, 4, 0);
  Grid->setHorizontalSpacing(3);
  Grid->setVerticalSpacing(1);
  QLabel** Tallies[] = {&StatusBar1, &StatusBar2, &StatusBar3, &StatusBar4};
  // Each tally repeats its verdict's icon, so the box is the legend of the list's icons too.
  for (int I = 0; I < TallyCount; ++I) {
    const TVerdict& Verdict = Verdicts[static_cast<size_t>(I)];
    auto* Icon = new QLabel(TallyBox);
    Icon->setPixmap(StateIcon(Verdict.State).pixmap(16, 16));
    Icon->setFixedSize(16, 16);
    const QString StateText = QString::fromUtf8(SiteStateRow(Verdict.State).Text);
    Icon->setToolTip(StateText);
    Icon->setAccessibleName(StateText);
    QLabel* Tally = PlainLabel(WidgetText(TallyText(Verdict.Tally, 0)), TallyBox);
    Tally->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    *Tallies[I] = Tally;
    Grid->addWidget(Icon, I / 2, (I % 2) * 2);
    Grid->addWidget(Tally, I / 2, (I % 2) * 2 + 1);
  }
  Grid->setColumnStretch(1, 1);
  Grid->setColumnStretch(3, 1);

  auto* TitleRow = new QHBoxLayout;
  TitleLabel = PlainLabel(QStringLiteral("Velmora V1.2"), TallyBox);
  TitleLabel->setFont(SimSun(16, true));
  MakerLabel = PlainLabel(QStringLiteral("Velmora开发组 制作"), TallyBox);
  TitleRow->addWidget(TitleLabel);
  TitleRow->addSpacing(12);
  TitleRow->addWidget(MakerLabel, 0, Qt::AlignBottom);
  TitleRow->addStretch(1);
  Grid->addLayout(TitleRow, 2, 0, 1, 4);
  Grid->setRowStretch(2, 1);
  return TallyBox;
}
