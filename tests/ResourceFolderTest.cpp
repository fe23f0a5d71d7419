/*
 * Checks where the resource folder is found and how bare script and image names become file paths
 * inside it. The first test reads the default location; the second points the shared override at a
 * temporary tree, looks names up there, then clears the override and expects the default again.
 */
#include "platform/ResourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void touch(const QString &path) {
    QFile f(path);
    // A failed assertion here leaves only touch(); the calling test is marked failed but runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Puts path() back to the executable's folder whatever a test does.
struct RestoreFolder {
    ~RestoreFolder() { ResourceFolder::setPathForTesting(QString()); }
};

} // namespace

TEST(ResourceFolder, IsShareVeskBesideTheExecutablesBin) {
    const QString expected =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/vesk");
    EXPECT_EQ(ResourceFolder::path(), expected);
    EXPECT_FALSE(ResourceFolder::path().contains("/../"));
    // The build tree holds the copied resources there, as an installed prefix does.
    EXPECT_EQ(ResourceFolder::scriptPath("as-get-program"),
              expected + "/scripts/as-get-program.scpt");
}

TEST(ResourceFolder, FindsScriptsAndImagesByNameOnly) {
    // Needed because a failed ASSERT below returns before the explicit reset at the end.
    RestoreFolder restore;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("scripts");
    QDir(dir.path()).mkpath("images");
    touch(dir.filePath("scripts/as-x.scpt"));
    touch(dir.filePath("scripts/as-x.txt"));
    touch(dir.filePath("images/both.svg"));
    // With both formats present the SVG must win; bitmap has only a PNG, so that is the fallback.
    touch(dir.filePath("images/both.png"));
    touch(dir.filePath("images/bitmap.png"));
    // A directory with an image's name: it exists, yet imagePath("folder") must come back empty.
    QDir(dir.path()).mkpath("images/folder.svg");
    // Sits one level above scripts, so "../outside" would reach a real file if names were joined
    // unchecked.
    touch(dir.filePath("outside.scpt"));

    ResourceFolder::setPathForTesting(dir.path());
    EXPECT_EQ(ResourceFolder::path(), QDir::cleanPath(dir.path()));
    EXPECT_EQ(ResourceFolder::scriptPath("as-x"), dir.filePath("scripts/as-x.scpt"));
    EXPECT_EQ(ResourceFolder::imagePath("both"), dir.filePath("images/both.svg"));
    EXPECT_EQ(ResourceFolder::imagePath("bitmap"), dir.filePath("images/bitmap.png"));
    for (const char *missing : {"as-y", "", "../outside", "/etc/passwd", "."})
        EXPECT_TRUE(ResourceFolder::scriptPath(missing).isEmpty()) << missing;
    for (const char *missing : {"none", "folder", "../images/both", ""})
        EXPECT_TRUE(ResourceFolder::imagePath(missing).isEmpty()) << missing;

    ResourceFolder::setPathForTesting(QString());
    EXPECT_EQ(ResourceFolder::path(),
              QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/vesk"));
}
