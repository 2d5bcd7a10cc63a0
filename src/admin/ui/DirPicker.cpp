/*
 * Builds the directory picker from a root combo and a read-only directory tree. The combo, filled
 * by Roots, feeds showRoot, which roots the tree at that root and resets the selection to it.
 * Choosing a row stores the cleaned path in selected_ and the label, and Directory returns that
 * path. SetDirectory shows the longest root that holds a path and selects the path. After that, a
 * zero-interval timer brings the selection back into view each time background loading adds rows,
 * until a mouse press, wheel turn or key press in the tree clears revealing_.
 */
#include "admin/ui/DirPicker.h"

#include <QComboBox>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTimer>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Mount points of the system's own file systems, never a place for backups.
bool systemMount(const QString& path) {
    // A path counts when it equals a prefix or lies below it. Example: "/run/user/1000" gives
    // true, "/run/media/usb" gives false, so removable media mounted there are still offered, and
    // "/devices" gives false.
    for (const char* prefix : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"}) {
        const QString p = QString::fromLatin1(prefix);
        if (path == p || path.startsWith(p + u'/')) return !path.startsWith(QStringLiteral("/run/media/"));
    }
    return false;
}

// True when dir is root or lies below it.
bool under(const QString& dir, const QString& root) {
    // "/" needs its own rule because root + "/" would be "//", which no cleaned path starts with.
    // Otherwise the appended "/" keeps "/homework" from counting as under "/home", while "/home/a"
    // does.
    if (root == QStringLiteral("/")) return dir.startsWith(u'/');
    return dir == root || dir.startsWith(root + u'/');
}

} // namespace

QStringList TDirPickerFrm::Roots() {
    QStringList roots{QStringLiteral("/")};
    // The home path is cleaned so it compares equal to the cleaned mount roots; the contains
    // checks drop duplicates, such as a home folder that is itself a mount point.
    const QString home = QDir::cleanPath(QDir::homePath());
    if (!roots.contains(home)) roots << home;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        // Volumes that are not valid or not ready are left out of the selector.
        if (!v.isValid() || !v.isReady()) continue;
        const QString root = QDir::cleanPath(v.rootPath());
        if (systemMount(root) || roots.contains(root)) continue;
        roots << root;
    }
    return roots;
}

TDirPickerFrm::TDirPickerFrm(QWidget* parent) : TADlgFrm(parent) {
    setObjectName(QStringLiteral("DirPickerFrm"));
    setWindowTitle(QStringLiteral("选择目录"));
    QWidget* b = Body();

    Label1 = new QLabel(QStringLiteral("请选择备份目录"), b);
    Label1->setObjectName(QStringLiteral("Label1"));
    DriveComboBox1 = new QComboBox(b);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->addItems(Roots());

    model_ = new QFileSystemModel(this);
    // Only directories appear in the tree, without the "." and ".." entries.
    model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    model_->setReadOnly(true);
    DirectoryListBox1 = new QTreeView(b);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setModel(model_);
    DirectoryListBox1->header()->hide();
    // Only column 0, the folder name, stays visible; the other columns the model provides are
    // hidden.
    for (int c = 1; c < model_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);
    DirectoryListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label1->setBuddy(DirectoryListBox1);

    Label2 = new QLabel(b);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label2->setWordWrap(true);

    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(16, 12, 16, 6);
    v->setSpacing(6);
    v->addWidget(Label1);
    v->addWidget(DriveComboBox1);
    v->addWidget(DirectoryListBox1, 1);
    v->addWidget(Label2);
    SetClientSize(380, 420);

    // activated fires only when the user picks an entry, not on setCurrentIndex, so SetDirectory's
    // own change of the combo does not reach showRoot through here.
    connect(DriveComboBox1, &QComboBox::activated, this,
            [this](int i) { showRoot(DriveComboBox1->itemText(i)); });
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid()) return;
                // cleanPath keeps the stored path in the same form as the roots and as what
                // SetDirectory stores, with no trailing separator.
                selected_ = QDir::cleanPath(model_->filePath(current));
                Label2->setText(QDir::toNativeSeparators(selected_));
            });

    // The model reads folders in the background: rows that arrive above the selected folder
    // push it out of sight, so it is brought back into view until the user moves the view.
    revealTimer_ = new QTimer(this);
    revealTimer_->setSingleShot(true);
    revealTimer_->setInterval(0);
    // Many model signals in one event-loop turn restart the single-shot timer, so they lead to a
    // single reveal once control returns to the loop.
    connect(revealTimer_, &QTimer::timeout, this, [this] {
        const QModelIndex idx = DirectoryListBox1->currentIndex();
        if (revealing_ && idx.isValid()) reveal(idx);
    });
    auto later = [this] {
        if (revealing_) revealTimer_->start();
    };
    connect(model_, &QFileSystemModel::rowsInserted, this, later);
    connect(model_, &QFileSystemModel::layoutChanged, this, later);
    connect(model_, &QFileSystemModel::directoryLoaded, this, later);
    // Mouse and wheel events arrive at the viewport or the scroll bar rather than the tree itself,
    // so all three are watched.
    for (QWidget* w : {static_cast<QWidget*>(DirectoryListBox1), DirectoryListBox1->viewport(),
                       static_cast<QWidget*>(DirectoryListBox1->verticalScrollBar())})
        w->installEventFilter(this);

    // Until an initial directory is given the picker stands in the home folder.
    if (!SetDirectory(QDir::homePath())) showRoot(DriveComboBox1->itemText(0));
}

void TDirPickerFrm::showRoot(const QString& root) {
    model_->setRootPath(root);
    DirectoryListBox1->setRootIndex(model_->index(root));
    // Clears the current row so that no folder of the previous root stays marked; the root itself
    // becomes the selected directory.
    DirectoryListBox1->setCurrentIndex(QModelIndex());
    revealing_ = false;
    selected_ = root;
    Label2->setText(QDir::toNativeSeparators(root));
}

void TDirPickerFrm::reveal(const QModelIndex& idx) {
    // Every ancestor is expanded first, because scrollTo cannot bring a row inside a collapsed
    // branch into view.
    for (QModelIndex p = idx.parent(); p.isValid(); p = p.parent()) DirectoryListBox1->expand(p);
    DirectoryListBox1->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

void TDirPickerFrm::select(const QString& dir) {
    const QModelIndex idx = model_->index(dir);
    // When the model yields no index for dir, the selection stays on the root that showRoot set.
    if (!idx.isValid()) return;
    DirectoryListBox1->setCurrentIndex(idx);
    reveal(idx);
    selected_ = dir;
    Label2->setText(QDir::toNativeSeparators(dir));
    // Set last, so the reveal timer keeps the selection in view while the model loads rows around
    // it.
    revealing_ = true;
}

bool TDirPickerFrm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress: revealing_ = false; break;
    default: break;
    }
    // Only notes user activity; the event is always passed on, so the tree still gets every press,
    // wheel turn and key.
    return TADlgFrm::eventFilter(watched, event);
}

bool TDirPickerFrm::SetDirectory(const QString& dir) {
    if (dir.isEmpty()) return false;
    const QFileInfo fi(dir);
    if (!fi.isDir()) return false;
    const QString path = QDir::cleanPath(fi.absoluteFilePath());
    // The most specific root that holds the directory.
    int best = -1;
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        const QString root = DriveComboBox1->itemText(i);
        // The longest matching root wins. Example: "/home/u/bak" with roots "/" and "/home/u"
        // matches both, and "/home/u" (7 characters) beats "/" (1).
        if (under(path, root) && (best < 0 || root.size() > DriveComboBox1->itemText(best).size()))
            best = i;
    }
    if (best < 0) return false;
    {
        // Blocked so that nothing connected to the combo's index signals reacts to this change;
        // showRoot is called directly below.
        const QSignalBlocker block(DriveComboBox1);
        DriveComboBox1->setCurrentIndex(best);
    }
    const QString root = DriveComboBox1->itemText(best);
    showRoot(root);
    // When the path is the root itself, no tree row is selected and selected_ already holds the
    // root from showRoot.
    if (path != root) select(path);
    return true;
}

QString TDirPickerFrm::Directory() const { return selected_; }

QString PickDirectory(const QString& initial, QWidget* owner) {
    TDirPickerFrm dlg(owner);
    // A false result, for an empty string or something that is not an existing directory, leaves
    // the picker where the constructor put it.
    dlg.SetDirectory(initial);
    // Cancel hands back initial unchanged, even when it names no existing directory.
    if (dlg.exec() != QDialog::Accepted) return initial;
    return dlg.Directory();
}
