#pragma once

#include "platform/ScriptHost.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Runs the named script resources: loads NAME.scpt from a resource folder,
// fills in its placeholders and hands it, after the shared shell prelude
// (scripts/prelude/), to the script host. Every run reads the files anew;
// nothing is cached.
class ScriptRunner {
public:
    // Placeholder and its replacement, applied in list order.
    using Replacements = QList<std::pair<QString, QString>>;

    // The program's resource folder and the program's time limit.
    ScriptRunner();
    explicit ScriptRunner(QString resourceFolder, ScriptHost host = ScriptHost());

    const QString &resourceFolder() const { return folder_; }

    // The script's text read as ISO Latin-1, or nothing when there is no such script.
    std::optional<QString> load(const QString &name) const;

    // The shell helpers put in front of every script: the part for any window, then the
    // part for the kind of front window. Empty for a folder without them (a test's own).
    QString prelude() const;

    // Replaces every occurrence of each placeholder, in order, case-insensitively, over
    // the whole current text (so a value put in by an earlier placeholder is searched
    // by the later ones too). Replacements go in as given: the caller escapes them.
    static QString fill(QString text, const Replacements &replacements);

    // Loads, fills in and runs a script, the prelude first. A missing script, a failed run or
    // no output all give an empty result; a missing script or a failed run sets failed and
    // the error.
    ScriptResult run(const QString &name, const Replacements &replacements = {}) const;

    // As run(), with each value escaped for the double-quoted string its placeholder
    // sits in (ScriptHost::escapeForDoubleQuotes), so any value stays plain text.
    ScriptResult runWithValues(const QString &name, const Replacements &values) const;

private:
    QString folder_;
    ScriptHost host_;
};
