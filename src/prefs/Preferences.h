#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class ArrayHandler;
class BookmarkFilterModel;
class BookmarkTableModel;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QSettings;
class QTableView;
class QToolBar;
class TransferActions;

namespace Ui {
class Preferences;
}

// The one preferences window controller. The window itself is made on its first
// showing; until then updateTable() and updateDeleteAutButton() do nothing.
class Preferences : public QObject {
    Q_OBJECT
public:
    // Made on the first call, never destroyed.
    static Preferences *sharedPrefsWindowController();
    // The window layout the controller loads.
    static QString nibName() { return QStringLiteral("Preferences"); }

    // Reloads the bookmark table from the list, once the window exists.
    void updateTable();
    // Sets the remove-after-launch checkbox from its setting, once the window exists.
    void updateDeleteAutButton();
    // Shows the window (loading it the first time) and brings it to the front, on
    // the view it showed last.
    void showWindow(QObject *sender);
    // The views, by the tags their toolbar items carry.
    enum class View { General = 0, Bookmarks = 1, Shortcuts = 2, About = 3 };
    // Shows the view; a value that names none shows the general view.
    void switchViewProgrammatically(View view);

    bool isWindowLoaded() const;

    // A word shown beside a shortcut recorder, e.g. that the keys are taken;
    // empty clears it. key is the recorder's settings key.
    void setShortcutMessage(const QString &key, const QString &message);

    // View switching. Tags without a view of their own show the general view.
    QWidget *viewForTag(int tag) const;
    QStringList toolbarSelectableItemIdentifiers(QToolBar *toolbar) const;
    // The window geometry that holds the view as its content, keeping the
    // window's top and left edges where they are.
    QRect newFrameForNewContentView(QWidget *view) const;
    // A toolbar item chose its view: swap the views and resize in one animation,
    // 0.1 s, or 1.0 s with Shift held.
    void switchView(QAction *sender);
    // Opens the manual with the desktop's default application for PDF files.
    void openManual();

    // The table's delete command: removes the selected rows.
    void deleteEntry();

    // The settings panel's actions.
    void changeSorting();
    void changeAutoDeleting(QCheckBox *sender);
    void changeEntryDeleting(QCheckBox *sender);
    void changeAutostart(QCheckBox *sender);
    void changeGrowl(QCheckBox *sender);
    void changeBadge(QCheckBox *sender);
    void changeGrouping(QCheckBox *sender);

    // The size a view asks for as the window's content.
    static QSize viewFrameSize(QWidget *view);

    // Null until the window is loaded.
    QWidget *window() const { return window_; }
    BookmarkTableModel *tableModel() const { return model; }
    // What the table shows: the model's rows that match the filter field.
    BookmarkFilterModel *filterModel() const { return filter; }
    QLineEdit *filterField() const { return filterEdit; }
    TransferActions *transferActions() const { return transfer; }
    // The running or last view-switch animation.
    QPropertyAnimation *resizeAnimation() const { return animation; }
    // The shortcut recorder for a settings key, once the window exists.
    QKeySequenceEdit *recorder(const QString &key) const;
    QLabel *shortcutMessageLabel(const QString &key) const;

    // Where "show folder" and the manual are opened; tests see the paths here.
    static void setOpenerForTesting(std::function<void(const QString &)> opener);
    // Drops the window and the controller so the next call makes a fresh one.
    static void resetForTesting();

    // The tag of the view last switched to.
    qint32 currentViewTag = int(View::General);

    // Connected when the window is loaded.
    QToolBar *bar = nullptr;
    QWidget *generalPreferenceView = nullptr;
    QWidget *colorsPreferenceView = nullptr;
    QWidget *updatesPreferenceView = nullptr;
    QWidget *advancedPreferenceView = nullptr;
    QTableView *table = nullptr;
    QSettings *appearance = nullptr;
    QComboBox *sortStyle = nullptr;
    QCheckBox *groupStyle = nullptr;
    QCheckBox *autostart = nullptr;
    QCheckBox *growl = nullptr;
    QCheckBox *deleteAutomatically = nullptr;
    QCheckBox *deleteEntryAutomatically = nullptr;
    QCheckBox *badge = nullptr;
    ArrayHandler *getContent = nullptr;

signals:
    // A recorder stored a new sequence under its settings key (empty: cleared).
    void shortcutRecorded(const QString &key, const QKeySequence &sequence);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Makes the window taller when the shown view's text wrapped to more lines than
    // it has room for.
    void fitShownView();
    Preferences();
    ~Preferences() override;

    void loadWindow();
    void awakeFromNib();
    void connectControls();
    void setupRecorder(QKeySequenceEdit *edit, QLabel *message, const QString &key);
    void recordShortcut(QKeySequenceEdit *edit, const QString &key);
    void selectToolbarItem(const QString &identifier);
    void placeView(QWidget *view);
    void refreshPlaces();
    void rebuildMenu();
    void addTransferControls();

    std::unique_ptr<Ui::Preferences> ui;
    QPointer<QWidget> window_;
    QWidget *content = nullptr;
    QWidget *shownView = nullptr;
    QActionGroup *items = nullptr;
    BookmarkTableModel *model = nullptr;
    BookmarkFilterModel *filter = nullptr;
    QLineEdit *filterEdit = nullptr;
    TransferActions *transfer = nullptr;
    QPointer<QPropertyAnimation> animation;
    QHash<QString, QKeySequenceEdit *> recorders;
    QHash<QString, QLabel *> messageLabels;
    // Messages sent before the window existed, shown once it does.
    QHash<QString, QString> messages;
};
