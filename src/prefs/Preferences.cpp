/*
 * Runs the settings window as one shared object whose widgets are built on first use. loadWindow()
 * takes the form apart, connects its controls and then fills them from the stored settings; from
 * there a user's change is written to the settings at once, and most changes also rebuild the
 * menu. The table reads the bookmark list through two models, a filter on top of the table model,
 * so row numbers from the view are mapped back before they are used. The pages share one content
 * widget without a layout, and switchView(), fitShownView() and the event filter keep its size
 * right.
 */
#include "prefs/Preferences.h"

#include "app/LoginItems.h"
#include "app/SettingsKeys.h"
#include "menu/ActionHandler.h"
#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/ApplicationDelegate.h"
#include "platform/Modifiers.h"
#include "platform/ResourceFolder.h"
#include "prefs/BookmarkFilterModel.h"
#include "prefs/BookmarkTableModel.h"
#include "prefs/TransferActions.h"
#include "store/ArrayHandler.h"

#include "ui_Preferences.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#ifndef VESK_VERSION
// Stands in when the build passes no version, so the version label still has something to show.
#define VESK_VERSION "unknown"
#endif

namespace {

// A recorder takes the keyboard in the line edit inside it, which the label's buddy
// link does not reach: a screen reader would meet an unnamed text field.
void nameAfterLabel(const QLabel *label) {
    // A label without a buddy, or a buddy without a line edit inside, is left alone.
    QWidget *recorder = label->buddy();
    auto *line = recorder ? recorder->findChild<QLineEdit *>() : nullptr;
    if (!line)
        return;
    QString name = label->text();
    // An ampersand goes and the character after it stays: "&Show" is read out as "Show", and "&&"
    // as a single "&".
    static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
    name.replace(mnemonic, QStringLiteral("\\1"));
    line->setAccessibleName(name);
}

// Created by sharedPrefsWindowController() and deleted in resetForTesting() alone; otherwise it
// lives as long as the program.
Preferences *instance = nullptr;

// Returned by reference so that setOpenerForTesting() can assign to it. An empty function tests as
// false, which leaves the real openers in use.
std::function<void(const QString &)> &opener() {
    static std::function<void(const QString &)> testing;
    return testing;
}

// Opens a file or folder with the desktop's default application for it. gio
// returns at once; xdg-open may wait for the application, and may be missing.
void openWithDefaultApplication(const QString &path) {
    // With a test's function set, no outside program is started.
    if (opener()) {
        opener()(path);
        return;
    }
    // Falls through to QDesktopServices when gio is not installed or does not start. A true result
    // says only that gio was started, not that it could open the path.
    if (!QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty() &&
        QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("open"), path}))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Milliseconds for the window to take on a new page's size; switchView() picks the slow one while
// Shift is held.
constexpr int switchMs = 100;
constexpr int slowSwitchMs = 1000;

} // namespace

// This makes the object only. Its widgets wait for loadWindow(), so members that point to them
// must not be used before that.
Preferences *Preferences::sharedPrefsWindowController() {
    // Every caller is on the main thread: no lock.
    if (!instance)
        instance = new Preferences;
    return instance;
}

// Deleting the object takes its window along, and the null pointer makes the next call of
// sharedPrefsWindowController() start afresh.
void Preferences::resetForTesting() {
    delete instance;
    instance = nullptr;
}

void Preferences::setOpenerForTesting(std::function<void(const QString &)> open) {
    opener() = std::move(open);
}

Preferences::Preferences() = default;

Preferences::~Preferences() {
    // The window has no parent widget that would delete it, so it goes here, with its children.
    // Before loadWindow() the pointer is null and nothing happens.
    delete window_.data();
}

bool Preferences::isWindowLoaded() const {
    return window_ != nullptr;
}

// Callers check window_ first, since a second call would build another window over the first.
// Within it the order counts: the models must exist before the controls are connected to them, and
// awakeFromNib() comes last because it fills the models and recorders set up here.
void Preferences::loadWindow() {
    ui = std::make_unique<Ui::Preferences>();
    window_ = new QWidget(nullptr, Qt::Window);
    ui->setupUi(window_);
    window_->installEventFilter(this);

    bar = ui->bar;
    generalPreferenceView = ui->generalPreferenceView;
    advancedPreferenceView = ui->advancedPreferenceView;
    colorsPreferenceView = ui->colorsPreferenceView;
    updatesPreferenceView = ui->updatesPreferenceView;
    table = ui->table;
    sortStyle = ui->sortStyle;
    groupStyle = ui->groupStyle;
    autostart = ui->autostart;
    growl = ui->growl;
    deleteAutomatically = ui->deleteAutomatically;
    deleteEntryAutomatically = ui->deleteEntryAutomatically;
    badge = ui->badge;

    // The layout keeps the views in a stack; the window shows one at a time in a
    // plain content widget without a layout, so that the window's size is ours
    // to animate rather than the largest view's.
    content = new QWidget(window_);
    content->setObjectName(QStringLiteral("content"));
    // Without a layout, the view inside does not follow a change of size by itself; eventFilter()
    // watches for the resize and passes the new size on.
    content->installEventFilter(this);
    for (QWidget *view : {generalPreferenceView, advancedPreferenceView, colorsPreferenceView,
                          updatesPreferenceView}) {
        // The views must leave the stack and get their new parent before the stack is deleted
        // below, or they would be deleted with it as its children.
        ui->viewStore->removeWidget(view);
        view->setParent(content);
        view->hide();
    }
    // replaceWidget() hands back the layout item that held the old widget, and the caller owns it.
    // The widget itself is not deleted by that, hence the second delete.
    delete ui->windowLayout->replaceWidget(ui->viewStore, content);
    delete ui->viewStore;
    ui->viewStore = nullptr;

    // Exclusive, so that one page button at a time is checked; placeView() asks the group for it
    // when the focus has to stay on the toolbar.
    items = new QActionGroup(this);
    items->setExclusive(true);
    const QStyle *style = window_->style();
    const QStyle::StandardPixmap icons[] = {QStyle::SP_FileDialogDetailedView, QStyle::SP_DirIcon,
                                            QStyle::SP_DesktopIcon,
                                            QStyle::SP_MessageBoxInformation};
    const QList<QAction *> actions = bar->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QAction *action = actions[i];
        items->addAction(action);
        // Icons are matched to the actions by position, so a new order in the form's toolbar needs
        // the same order in the array. Actions past the fourth get no icon.
        if (i < qsizetype(std::size(icons))) {
            // The style's icons come in different sizes; all four buttons get one size
            // so their labels line up.
            QPixmap pixmap = style->standardIcon(icons[i]).pixmap(bar->iconSize());
            if (pixmap.size() != bar->iconSize())
                pixmap =
                    pixmap.scaled(bar->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            action->setIcon(QIcon(pixmap));
        }
        action->setToolTip(action->text() + QStringLiteral(" (") +
                           action->shortcut().toString(QKeySequence::NativeText) +
                           QStringLiteral(")"));
        // Reachable with Tab like every other control.
        if (QWidget *button = bar->widgetForAction(action))
            button->setFocusPolicy(Qt::StrongFocus);
    }
    // triggered comes from a click or a shortcut but not from setChecked(), so selectToolbarItem()
    // can mark a button without switching the page.
    connect(items, &QActionGroup::triggered, this, &Preferences::switchView);

    model = new BookmarkTableModel(this);
    filter = new BookmarkFilterModel(this);
    // Indexes the table gives out belong to the filter. If the filter hides model rows 0 and 2,
    // table row 1 is model row 3, so a row number passes through mapToSource() before it reaches
    // the model.
    filter->setSourceModel(model);
    table->setModel(filter);
    table->setTabKeyNavigation(false); // Tab leaves the table for the next control
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    table->verticalHeader()->hide();
    QHeaderView *header = table->horizontalHeader();
    header->setSectionsClickable(true);
    // The rows start in the list's date order, which no column shows, so there is no arrow until a
    // header is clicked.
    header->setSortIndicatorShown(false);
    header->setSectionResizeMode(BookmarkTableModel::TitleColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(BookmarkTableModel::TypeColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(BookmarkTableModel::CounterColumn, QHeaderView::ResizeToContents);
    // eventFilter() adds Delete for removing rows and Return for editing the current cell.
    table->installEventFilter(this);

    setupRecorder(ui->veskShortcutEdit, ui->veskShortcutMessage, SettingsKeys::veskShortcut);
    setupRecorder(ui->showMenuEdit, ui->showMenuMessage, SettingsKeys::shortcutShowMenu);
    setupRecorder(ui->showPrefsEdit, ui->showPrefsMessage, SettingsKeys::shortcutShowPrefs);
    for (QLabel *label : {ui->veskShortcutLabel, ui->showMenuLabel, ui->showPrefsLabel})
        nameAfterLabel(label);

    ui->versionLabel->setText(QStringLiteral("<b>Vesk</b> %1").arg(QStringLiteral(VESK_VERSION)));

    // Escape (in eventFilter) and the desktop's Close keys hide the window.
    auto *close = new QShortcut(QKeySequence::Close, window_);
    connect(close, &QShortcut::activated, window_, &QWidget::close);

    // The fields are filled after the signals are connected. That writes nothing back, because the
    // check boxes and the sort box are connected through signals that only the user's own changes
    // emit.
    addTransferControls();
    connectControls();
    awakeFromNib();
}

namespace {

// Linux keyboards and desktops call the Meta modifier Super; Qt's own text for it
// stays in what is stored.
void showSuperForMeta(QKeySequenceEdit *edit) {
    // Changes the shown text only; the key sequence held by the recorder still says Meta.
    auto *line = edit->findChild<QLineEdit *>();
    if (!line)
        return;
    QString text = line->text();
    // The plus sign must follow, so just the modifier is renamed: "Meta+Shift+B" shows as
    // "Super+Shift+B".
    static const QRegularExpression meta(QStringLiteral("\\bMeta(?=\\+)"));
    text.replace(meta, QStringLiteral("Super"));
    // setText() also moves the cursor to the end, so it is left out when there was nothing to
    // rename.
    if (text != line->text())
        line->setText(text);
}

} // namespace

// Needs the filter, the window and the form to exist already.
void Preferences::addTransferControls() {
    // Thousands of rows are no list to scroll through.
    filterEdit = new QLineEdit(advancedPreferenceView);
    filterEdit->setObjectName(QStringLiteral("filterField"));
    filterEdit->setPlaceholderText(QStringLiteral("Filter by title or path"));
    ui->tableLayout->insertWidget(0, filterEdit);
    // The rows are filtered while the user types; setText() ignores a text equal to the last one.
    connect(filterEdit, &QLineEdit::textChanged, filter, &BookmarkFilterModel::setText);

    // When TransferActions runs this callback, the table takes its rows from the list before the
    // menu is rebuilt. An edit in progress survives, as updateTable() reopens it.
    transfer = new TransferActions(ArrayHandler::sharedArrayHandler(), window_, [this] {
        updateTable();
        rebuildMenu();
    });
    auto *importButton = new QPushButton(QStringLiteral("&Import"), advancedPreferenceView);
    auto *importMenu = new QMenu(importButton);
    importMenu->addAction(QStringLiteral("From a File\u2026"), transfer,
                          &TransferActions::importFile);
    importMenu->addAction(QStringLiteral("From Firefox"), transfer,
                          [this] { transfer->importFrom(QStringLiteral("firefox")); });
    importMenu->addAction(QStringLiteral("From Chromium"), transfer,
                          [this] { transfer->importFrom(QStringLiteral("chromium")); });
    importButton->setMenu(importMenu);
    auto *exportButton = new QPushButton(QStringLiteral("E&xport\u2026"), advancedPreferenceView);
    connect(exportButton, &QPushButton::clicked, transfer, &TransferActions::exportFile);
    auto *trashButton =
        new QPushButton(QStringLiteral("Recently De&leted\u2026"), advancedPreferenceView);
    trashButton->setObjectName(QStringLiteral("recentlyDeletedButton"));
    connect(trashButton, &QPushButton::clicked, transfer, &TransferActions::showTrash);
    // All three go in at the same index, each pushing the earlier ones to the right. With the
    // delete button at 2, the trash button lands at 2, then export takes 2, then import, which
    // gives Import, Export, Recently Deleted, Delete from left to right.
    const int at = ui->tableButtons->indexOf(ui->deleteButton);
    ui->tableButtons->insertWidget(at, trashButton);
    ui->tableButtons->insertWidget(at, exportButton);
    ui->tableButtons->insertWidget(at, importButton);

    auto *restoreButton = new QPushButton(QStringLiteral("&Restore\u2026"), updatesPreferenceView);
    restoreButton->setObjectName(QStringLiteral("restoreBackupButton"));
    connect(restoreButton, &QPushButton::clicked, transfer, &TransferActions::restoreBackup);
    // A grid layout lets two widgets share a cell without complaint, so the form has to keep row
    // 1, column 3 free.
    ui->placesGrid->addWidget(restoreButton, 1, 3);
}

// The settings key ties together a recorder, the label under it and the stored shortcut;
// awakeFromNib() and recordShortcut() read and write under that same key.
void Preferences::setupRecorder(QKeySequenceEdit *edit, QLabel *message, const QString &key) {
    recorders.insert(key, edit);
    messageLabels.insert(key, message);
    // A message may have been set before the window was built. setShortcutMessage() keeps it in
    // messages, and it is shown from there now.
    message->setText(messages.value(key));
    message->setVisible(!message->text().isEmpty());
    // A message (a conflict with another program) goes under its recorder, wrapped
    // rather than running past the window's edge, and can be copied.
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(edit, &QKeySequenceEdit::keySequenceChanged, edit, [edit] { showSuperForMeta(edit); });
    edit->installEventFilter(this);
    // Stored when recording ends, not at each key press, so half-typed sequences do not reach the
    // settings.
    connect(edit, &QKeySequenceEdit::editingFinished, this,
            [this, edit, key] { recordShortcut(edit, key); });
}

void Preferences::connectControls() {
    // activated is emitted for the user's choice only, so setting the index from the stored value
    // does not store it again or rebuild the menu.
    connect(sortStyle, &QComboBox::activated, this, [this] { changeSorting(); });
    // The lambdas below take copies of the box and the method, because this array is gone when the
    // function returns.
    const std::pair<QCheckBox *, void (Preferences::*)(QCheckBox *)> boxes[] = {
        {deleteAutomatically, &Preferences::changeAutoDeleting},
        {deleteEntryAutomatically, &Preferences::changeEntryDeleting},
        {autostart, &Preferences::changeAutostart},
        {growl, &Preferences::changeGrowl},
        {badge, &Preferences::changeBadge},
        {groupStyle, &Preferences::changeGrouping},
    };
    // clicked: the user's changes only, not the states set from the settings.
    for (const auto &[box, action] : boxes)
        connect(box, &QCheckBox::clicked, this,
                [this, box = box, action = action] { (this->*action)(box); });

    connect(ui->deleteButton, &QPushButton::clicked, this, &Preferences::deleteEntry);
    // The model sorts its own rows and the header merely shows the result. From fresh counters, a
    // first click on the title sorts ascending and a second descending, while a first click on the
    // counter column sorts descending, the highest counts on top.
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const bool ascending = model->sortByColumnClick(column);
        table->clearSelection();
        QHeaderView *header = table->horizontalHeader();
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    // Both a cell edit and a deletion end in this signal, so neither needs to rebuild the menu
    // itself.
    connect(model, &BookmarkTableModel::rowsHandedToList, this, &Preferences::rebuildMenu);

    connect(ui->manualButton, &QPushButton::clicked, this, &Preferences::openManual);
    connect(ui->showDataFolderButton, &QPushButton::clicked, this, [this] {
        if (getContent)
            openWithDefaultApplication(getContent->dataHandler().destinationPath());
    });
    // The folder name is appended without a separator, so destinationPath() has to end in a slash.
    connect(ui->showBackupsButton, &QPushButton::clicked, this, [this] {
        if (getContent)
            openWithDefaultApplication(getContent->dataHandler().destinationPath() +
                                       QStringLiteral("backups/"));
    });
}

void Preferences::awakeFromNib() {
    window_->resize(newFrameForNewContentView(generalPreferenceView).size());
    // The window is not shown yet, so content may still change size. The resize that follows
    // reaches eventFilter(), which fits the view again.
    placeView(generalPreferenceView);
    selectToolbarItem(QStringLiteral("General"));
    if (QScreen *screen = window_->screen()) {
        const QRect available = screen->availableGeometry();
        // With 1920 by 1040 pixels available from 0,0 the centre is 959,519, and a window of 600
        // by 400 goes to 659,319. Without a screen the position is left as it is.
        window_->move(available.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }

    model->ascTitle = model->ascType = model->ascCounter = 1;
    getContent = &ArrayHandler::sharedArrayHandler();
    model->setList(getContent);
    // The list is sorted before the rows are taken, because setOwnRows() copies the order as it
    // stands. Later header clicks then reorder the table's sequence and leave the list's alone,
    // until updateTable() switches to the list's own.
    getContent->sortBy(BookmarkKey::date, true, true);
    // The same Bookmarks in a sequence of the table's own.
    model->setOwnRows(getContent->bookmarkList());

    appearance = SettingsKeys::store();
    groupStyle->setChecked(SettingsKeys::boolValue(SettingsKeys::grouped));
    badge->setChecked(SettingsKeys::boolValue(SettingsKeys::badge));
    deleteAutomatically->setChecked(SettingsKeys::boolValue(SettingsKeys::autodeleting));
    growl->setChecked(SettingsKeys::boolValue(SettingsKeys::growl));
    deleteEntryAutomatically->setChecked(SettingsKeys::boolValue(SettingsKeys::entrydeleting));
    autostart->setChecked(SettingsKeys::boolValue(SettingsKeys::autostart));
    const int sorting = SettingsKeys::integerValue(SettingsKeys::sorting);
    // A stored value that names no item leaves none selected.
    sortStyle->setCurrentIndex(sorting >= 0 && sorting < sortStyle->count() ? sorting : -1);
    for (auto it = recorders.cbegin(); it != recorders.cend(); ++it) {
        // A key that was never stored gives an empty text and so an empty recorder. The portable
        // format must match the one recordShortcut() writes.
        const QString stored = appearance->value(it.key()).toString();
        it.value()->setKeySequence(QKeySequence::fromString(stored, QKeySequence::PortableText));
        showSuperForMeta(it.value());
    }

    model->reload();
}

// Polishing first applies the style and font, on which the hints depend. The largest value wins in
// each direction: a hint of 400 by 300 with a minimum size of 450 by 200 gives 450 by 300.
QSize Preferences::viewFrameSize(QWidget *view) {
    view->ensurePolished();
    return view->sizeHint().expandedTo(view->minimumSizeHint()).expandedTo(view->minimumSize());
}

// A tag that matches no page ends at the general view, so the result is never null once the window
// is loaded.
QWidget *Preferences::viewForTag(int tag) const {
    switch (View(tag)) {
    case View::Bookmarks:
        return advancedPreferenceView;
    case View::Shortcuts:
        return colorsPreferenceView;
    case View::About:
        return updatesPreferenceView;
    case View::General:
        break;
    }
    return generalPreferenceView;
}

QStringList Preferences::toolbarSelectableItemIdentifiers(QToolBar *toolbar) const {
    QStringList identifiers;
    if (!toolbar)
        return identifiers;
    // An action without the property adds an empty string, which keeps the list in step with the
    // toolbar's actions.
    for (const QAction *action : toolbar->actions())
        identifiers << action->property("identifier").toString();
    return identifiers;
}

QRect Preferences::newFrameForNewContentView(QWidget *view) const {
    // Callers get an empty rectangle when there is no window or view to measure.
    if (!window_ || !view)
        return {};
    // The window is the toolbar above the content; its frame for a view is
    // the view's size plus the toolbar's height.
    const QSize viewSize = viewFrameSize(view);
    const int barHeight = bar->sizeHint().height();
    // The toolbar can be the wider part. A view of 500 by 300 under a toolbar at least 560 wide
    // and 60 high gives a window of 560 by 360.
    const QSize frame(std::max(viewSize.width(), bar->minimumSizeHint().width()),
                      viewSize.height() + barHeight);
    // geometry() leaves out the desktop's title bar and borders, as does the geometry property
    // that switchView() animates.
    const QRect current = window_->geometry();
    // Same top-left corner: a taller view extends the window downwards.
    return QRect(current.topLeft(), frame);
}

// Only marks the button; the page stays. An identifier that no action carries changes nothing.
void Preferences::selectToolbarItem(const QString &identifier) {
    for (QAction *action : bar->actions()) {
        if (action->property("identifier").toString() == identifier)
            action->setChecked(true);
    }
}

// Does not touch the window's size; callers see to that themselves.
void Preferences::placeView(QWidget *view) {
    if (shownView && shownView != view)
        shownView->hide();
    shownView = view;
    view->setGeometry(content->rect());
    view->show();
    // The keyboard goes on in the view just chosen; but a shortcut recorder
    // would take the next keys as a shortcut, so it waits to be chosen itself
    // and the view's toolbar button keeps the focus.
    QWidget *first = nullptr;
    const QList<QWidget *> children = view->findChildren<QWidget *>();
    for (QWidget *w : children) {
        // isVisibleTo() asks whether the widget would show along with its view. isVisible() would
        // be false for all of them at the first call, when the window is still hidden. Widgets
        // with a focus proxy pass the focus on, so they are skipped.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view) && w->isEnabled() &&
            !w->focusProxy()) {
            first = w;
            break;
        }
    }
    if (first && !qobject_cast<QKeySequenceEdit *>(first))
        first->setFocus(Qt::OtherFocusReason);
    else if (QAction *item = items->checkedAction(); item && bar->widgetForAction(item))
        bar->widgetForAction(item)->setFocus(Qt::OtherFocusReason);
}

// The new view is put in place first and the window then grows or shrinks around it, with
// eventFilter() refitting the view at each step.
void Preferences::switchView(QAction *sender) {
    if (!window_ || !sender)
        return;
    const int tag = sender->property("tag").toInt();
    QWidget *newView = viewForTag(tag);
    currentViewTag = tag;
    const QRect frame = newFrameForNewContentView(newView);

    // One animation object serves for every switch, and fitShownView() asks it whether a switch is
    // under way.
    if (!animation) {
        animation = new QPropertyAnimation(window_, "geometry", this);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
    }
    // A switch may come while the last one is still running. It is halted where it is, and the
    // start value below is the size reached: stopped at height 420 on the way from 360 to 500, the
    // next one starts from 420.
    animation->stop();
    animation->setDuration((Modifiers::current() & Modifiers::shift) ? slowSwitchMs : switchMs);
    placeView(newView);
    animation->setStartValue(window_->geometry());
    animation->setEndValue(frame);
    animation->start();
}

// Builds the window if need be but does not show it; that is left to showWindow().
void Preferences::switchViewProgrammatically(View view) {
    if (!window_)
        loadWindow();
    selectToolbarItem(QStringLiteral("General"));
    // Stands in for a toolbar item carrying the tag.
    QAction item;
    // The action can live on the stack because switchView() reads its tag during the call and does
    // not keep the pointer.
    item.setProperty("tag", int(view));
    switchView(&item);
}

void Preferences::showWindow(QObject *) {
    if (!window_)
        loadWindow();
    // Done at each showing, since the backups folder may have appeared or gone since the last one.
    refreshPlaces();
    // Only the minimized flag is cleared, so a maximized window comes back maximized.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void Preferences::refreshPlaces() {
    // The list is not known until awakeFromNib() has run.
    if (!getContent)
        return;
    const DataHandler &data = getContent->dataHandler();
    // Read-only fields: a long path scrolls and can be copied whole.
    ui->dataFileLabel->setText(QDir::toNativeSeparators(data.destinationFile()));
    // setText() leaves the cursor at the end, and a long path would show its tail; this brings the
    // beginning into sight.
    ui->dataFileLabel->setCursorPosition(0);
    ui->dataFileLabel->setToolTip(ui->dataFileLabel->text());
    const QString backups = data.destinationPath() + QStringLiteral("backups/");
    // False for a missing folder and also for a plain file of that name. The path is still shown
    // then, but the button that would open it is off.
    const bool exist = QFileInfo(backups).isDir();
    ui->backupsLabel->setText(QDir::toNativeSeparators(backups));
    ui->backupsLabel->setCursorPosition(0);
    ui->backupsLabel->setToolTip(ui->backupsLabel->text());
    ui->backupsTitle->setText(exist ? tr("Backups:") : tr("Backups (none yet):"));
    ui->showBackupsButton->setEnabled(exist);
}

void Preferences::openManual() {
    openWithDefaultApplication(ResourceFolder::path() + QStringLiteral("/Vesk-Manual.pdf"));
}

// Switches the table to the list's own sequence and carries an open cell edit across. The typed
// text is not in the model yet, so it would be lost with the editor.
void Preferences::updateTable() {
    if (!window_ || !getContent)
        return;
    // A reload closes the cell editor: what is being typed there goes on in a new
    // one on the same Bookmark, wherever its row is now.
    const QModelIndex editing = table->currentIndex();
    // Null when the current cell has no open editor, and then the table is reloaded and nothing
    // more.
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(editing));
    // The Bookmark itself is remembered and not its row number, which may mean another Bookmark
    // after the reload.
    const Bookmark *edited =
        editor ? model->bookmarkAtRow(filter->mapToSource(editing).row()) : nullptr;
    const QString typed = editor ? editor->text() : QString();
    const int cursor = editor ? editor->cursorPosition() : 0;

    // This resets the model, which closes the editor, so the text and cursor had to be read
    // before. From here on a header click reorders the list itself.
    model->setListRows(&getContent->sequenceToReorder());

    // rowOf() only compares the address and does not look inside, so a Bookmark that is gone from
    // the list simply gives -1.
    const int row = edited ? model->rowOf(edited) : -1;
    if (row < 0)
        return;
    // A row the filter hides has no cell to edit in.
    const QModelIndex again = filter->mapFromSource(model->index(row, editing.column()));
    if (!again.isValid())
        return;
    table->setCurrentIndex(again);
    table->edit(again);
    // The new editor opens with the stored value, which the typed text replaces. The cursor is set
    // afterwards because setText() moves it to the end.
    if (auto *reopened = qobject_cast<QLineEdit *>(table->indexWidget(again))) {
        reopened->setText(typed);
        reopened->setCursorPosition(cursor);
    }
}

void Preferences::deleteEntry() {
    if (!window_)
        return;
    QList<int> rows;
    // The row numbers are collected first and handed over in one go: removing them one at a time
    // would shift those still waiting.
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows << filter->mapToSource(index).row();
    // The model's signal rebuilds the menu, even when no row was selected.
    model->deleteRows(rows);
    table->clearSelection();
}

void Preferences::rebuildMenu() {
    // Without a delegate there is no menu to rebuild, and the call does nothing.
    if (ApplicationDelegate *delegate = Application::delegate())
        delegate->reloadBookmarks();
}

void Preferences::changeSorting() {
    // The stored number is the item's position in the box, so reordering the items in the form
    // would change what stored settings mean.
    SettingsKeys::setInteger(SettingsKeys::sorting, sortStyle->currentIndex());
    rebuildMenu();
}

void Preferences::changeAutoDeleting(QCheckBox *sender) {
    SettingsKeys::setBool(SettingsKeys::autodeleting, sender->checkState() == Qt::Checked);
    rebuildMenu();
}

void Preferences::changeEntryDeleting(QCheckBox *sender) {
    SettingsKeys::setBool(SettingsKeys::entrydeleting, sender->checkState() == Qt::Checked);
    rebuildMenu();
}

// Makes or removes the autostart entry first and stores the setting from the outcome.
void Preferences::changeAutostart(QCheckBox *sender) {
    ActionHandler handler;
    bool value;
    if (sender->checkState() == Qt::Checked) {
        value = handler.addAppAsLoginItem();
        // Unticking the box below emits no clicked signal, so this method is not entered a second
        // time.
        if (!value) {
            // Nothing will start it: the box and the setting must not say otherwise.
            sender->setChecked(false);
            Alert::Request request;
            request.style = Alert::Style::Critical;
            request.messageText = QStringLiteral("Vesk cannot start at login");
            request.informativeText =
                QStringLiteral("The autostart entry could not be written in %1.")
                    .arg(QDir::toNativeSeparators(LoginItems::userFolder()));
            Alert::run(request);
        }
    } else {
        handler.deleteAppFromLoginItem();
        value = false;
    }
    // After a failed attempt this stores false, although the user had ticked the box.
    SettingsKeys::setBool(SettingsKeys::autostart, value);
}

// Stored and no more: unlike the other boxes that only store a setting, this one does not rebuild
// the menu.
void Preferences::changeGrowl(QCheckBox *sender) {
    SettingsKeys::setBool(SettingsKeys::growl, sender->checkState() == Qt::Checked);
}

void Preferences::changeBadge(QCheckBox *sender) {
    SettingsKeys::setBool(SettingsKeys::badge, sender->checkState() == Qt::Checked);
    rebuildMenu();
}

void Preferences::changeGrouping(QCheckBox *sender) {
    SettingsKeys::setBool(SettingsKeys::grouped, sender->checkState() == Qt::Checked);
    rebuildMenu();
}

// Brings the box in line when the setting was changed elsewhere. Nothing is written back, and
// before the window is loaded there is no box to change.
void Preferences::updateDeleteAutButton() {
    if (!deleteEntryAutomatically)
        return;
    deleteEntryAutomatically->setChecked(SettingsKeys::boolValue(SettingsKeys::entrydeleting));
}

// Null for an unknown key, and for any key before loadWindow() has run.
QKeySequenceEdit *Preferences::recorder(const QString &key) const {
    return recorders.value(key);
}

QLabel *Preferences::shortcutMessageLabel(const QString &key) const {
    return messageLabels.value(key);
}

void Preferences::setShortcutMessage(const QString &key, const QString &message) {
    // Kept even without a window, so that setupRecorder() can show it once there is one.
    messages.insert(key, message);
    if (QLabel *label = messageLabels.value(key)) {
        label->setText(message);
        // Hidden while empty, so that a row without a message takes no room.
        label->setVisible(!message.isEmpty());
        // A message that appears or wraps to more lines needs more height than the window may
        // have.
        fitShownView();
    }
}

void Preferences::fitShownView() {
    // While a switch is running, the animation sets the geometry at each step and would overwrite
    // a size set here.
    if (!window_ || !shownView || (animation && animation->state() == QAbstractAnimation::Running))
        return;
    QLayout *layout = shownView->layout();
    // Wrapped labels need more height the narrower they are, so the height is asked for at the
    // content's real width; the plain size hint does not know that width.
    const int needed = layout && layout->hasHeightForWidth()
                           ? layout->totalHeightForWidth(content->width())
                           : viewFrameSize(shownView).height();
    // Grows only, so clearing a message does not shrink the window. If 340 is needed and content
    // has 300, a window of 360 becomes 400 high.
    if (needed > content->height())
        window_->resize(window_->width(), window_->height() + needed - content->height());
}

void Preferences::recordShortcut(QKeySequenceEdit *edit, const QString &key) {
    // One key combination per shortcut: a second chord typed in time is dropped.
    QKeySequence sequence = edit->keySequence();
    // "Ctrl+A, Ctrl+B" is cut to "Ctrl+A", and the recorder is made to show what is stored.
    if (sequence.count() > 1) {
        sequence = QKeySequence(sequence[0]);
        edit->setKeySequence(sequence);
    }
    // The recorder writes its text again as it finishes.
    showSuperForMeta(edit);
    // Taken from the sequence and not from the shown text, so Meta is stored even where the
    // recorder says Super. An empty sequence is stored as an empty text, which loads as no
    // shortcut.
    SettingsKeys::store()->setValue(key, sequence.toString(QKeySequence::PortableText));
    // Whoever registers the shortcut says what became of it beside the recorder.
    emit shortcutRecorded(key, sequence);
}

namespace {

// The next (or previous) widget of the window that Tab would give the focus to.
QWidget *focusNeighbour(QWidget *from, bool forward) {
    QWidget *w = from;
    // The focus chain is a ring and the walk normally ends back at its start; the limit ends it in
    // any case.
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        // The chain also runs through the pages that are hidden and through other windows'
        // widgets, such as those of menus, and neither can take the focus here.
        if (w->window() == from->window() && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            return w;
    }
    return nullptr;
}

} // namespace

// Serves the window, the content widget, the table and the recorders. Returning true keeps the
// event from the watched widget, and false lets it through.
bool Preferences::eventFilter(QObject *watched, QEvent *event) {
    if (watched == content && event->type() == QEvent::Resize) {
        if (shownView)
            shownView->setGeometry(content->rect());
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Enter on the number pad carries the keypad modifier; without it that key counts as
    // unmodified, like Return.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;

    // Gets here when the focused widget did not use the key itself, so Escape in a cell editor
    // ends the edit and leaves the window open.
    if (watched == window_ && key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        window_->close();
        return true;
    }
    // Keys that reach the table itself, not an open cell editor.
    if (watched == table && mods == Qt::NoModifier && table->hasFocus()) {
        if (key->key() == Qt::Key_Delete) {
            deleteEntry();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex current = table->currentIndex();
            // The kind column is not editable, so there the key goes on to the table.
            if (current.isValid() && (current.flags() & Qt::ItemIsEditable)) {
                table->edit(current);
                return true;
            }
        }
        return false;
    }
    // The recorders take every key; keep Tab for moving on, Escape for closing
    // and Backspace for clearing.
    auto *edit = qobject_cast<QKeySequenceEdit *>(watched);
    // A reverse lookup: the settings key is empty for an edit that setupRecorder() did not
    // register.
    if (edit && recorders.key(edit).size()) {
        // Shift+Tab arrives as Backtab with Shift still set, so Shift is allowed there and no
        // other modifier is.
        if ((key->key() == Qt::Key_Tab && mods == Qt::NoModifier) ||
            (key->key() == Qt::Key_Backtab && (mods & ~Qt::ShiftModifier) == Qt::NoModifier)) {
            // The key is used up even if there is nowhere to go, or the recorder would take it as
            // a shortcut.
            if (QWidget *next = focusNeighbour(edit, key->key() == Qt::Key_Tab))
                next->setFocus(key->key() == Qt::Key_Tab ? Qt::TabFocusReason
                                                         : Qt::BacktabFocusReason);
            return true;
        }
        // The window's own check above would come too late, as the recorder takes the key before
        // it gets that far.
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            window_->close();
            return true;
        }
        if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) &&
            mods == Qt::NoModifier) {
            // Clearing empties the recorder only; recordShortcut() then stores the empty sequence
            // and announces it. With a modifier, as in Ctrl+Delete, the key can still be recorded.
            edit->clear();
            recordShortcut(edit, recorders.key(edit));
            return true;
        }
    }
    return false;
}
