// SPDX-License-Identifier: GPL-3.0-or-later
// The folder rules: valid names and paths, creating a path level by level, and what the
// user is told and asked; then the chooser that applies them on OK.

#include "app/dialogs/folder_path.h"

#include <gtest/gtest.h>

#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <filesystem>
#include <vector>

#include "app/dialogs/folder_browser.h"
#include "dialog_test_support.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;
using dialogtest::AnswerMessageBox;
using dialogtest::MessageBoxAnswer;

// The fixtures hand out paths as std::string, while the folder functions and the chooser work with
// QString; the conversion reads the bytes as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

TEST(IsValidPathComponent, Table) {
    // Blanks, tabs and dots are refused at either end of a name but allowed inside it: "a.b"
    // passes, ".a" and "a." do not. The other refused characters stand between two letters in
    // their rows, so the end rule cannot be what rejects them.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"Capture", true}, {"a b", true},  {"a.b", true},  {"a\tb", true},  {"", false},
        {" a", false},     {"a ", false},  {".a", false},  {"a.", false},   {"\ta", false},
        {"a\t", false},    {".", false},   {"..", false},  {"a\"b", false}, {"a*b", false},
        {"a/b", false},    {"a:b", false}, {"a<b", false}, {"a>b", false},  {"a?b", false},
        {"a\\b", false},   {"a|b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidPathComponent(QString::fromUtf8(c.name)), c.valid) << '"' << c.name << '"';
}

TEST(CheckOrCreatePath, CheckModeTable) {
    fixtures::TempFolder temp;
    // Must stay absent for the whole test: it gives the table a well-formed absolute path with
    // nothing behind it.
    const std::string missing = temp / "Capture";
    const struct {
        std::string path;
        PathCheck result;
    } cases[] = {
        {"", PathCheck::kInvalid},
        {"C:\\Capture", PathCheck::kInvalid},  // not absolute
        {"Capture", PathCheck::kInvalid},
        {"/a./b", PathCheck::kInvalid},
        {"/ a", PathCheck::kInvalid},
        {"/Capture/", PathCheck::kInvalid},  // trailing '/'
        {"//Capture", PathCheck::kInvalid},  // empty component
        {"/a//b", PathCheck::kInvalid},
        {"/a/../b", PathCheck::kInvalid},
        {"/a\\b", PathCheck::kInvalid},  // '\' and ':' are no separators here
        {"/a:b", PathCheck::kInvalid},
        {"/", PathCheck::kValid},
        {temp.path(), PathCheck::kValid},  // exists
        {missing, PathCheck::kValid},      // does not: check mode leaves it so
        {missing + "/Sub", PathCheck::kValid},
    };
    // The result depends on the form of the path here, not on the disk: an existing folder, a
    // missing one and a missing one below a missing parent are all kValid.
    for (const auto& c : cases)
        EXPECT_EQ(CheckOrCreatePath(Q(c.path), PathMode::kCheck), c.result) << c.path;
    // One look after the loop covers both missing rows, since making "Capture/Sub" would have
    // needed "Capture" first.
    EXPECT_FALSE(fs::exists(missing));
}

TEST(CheckOrCreatePath, CreateModeTable) {
    fixtures::TempFolder temp;
    // A regular file where a parent directory should be makes the creation itself fail. "file/Sub"
    // is well formed, so the expected result is kCannotCreate and not kInvalid.
    fixtures::WriteFileText(temp / "file", "x");
    const struct {
        std::string path;
        PathCheck result;
        std::vector<std::string> made;  // directories that exist afterwards
        // Paths that must not exist afterwards in any form, file or directory.
        std::vector<std::string> notMade;
    } cases[] = {
        {temp / "New/Sub", PathCheck::kValid, {temp / "New", temp / "New/Sub"}, {}},
        {temp / "New/Sub", PathCheck::kValid, {temp / "New/Sub"}, {}},  // again: existing is fine
        // The last level is made before the trailing '/' is refused.
        {temp / "Trail/", PathCheck::kInvalid, {temp / "Trail"}, {}},
        {temp / "Ok/ bad/x", PathCheck::kInvalid, {temp / "Ok"}, {temp / "Ok/ bad"}},
        {temp / "file/Sub", PathCheck::kCannotCreate, {}, {temp / "file/Sub"}},
        {"/", PathCheck::kValid, {"/"}, {}},
    };
    // The rows share one folder and run in order: the second needs "New/Sub" left by the first.
    // Levels are made from left to right and not undone on refusal: for "Ok/ bad/x", "Ok" is
    // created, then " bad" is refused for its leading blank, and "Ok" remains.
    for (const auto& c : cases) {
        EXPECT_EQ(CheckOrCreatePath(Q(c.path), PathMode::kCreate), c.result) << c.path;
        for (const std::string& dir : c.made) EXPECT_TRUE(fs::is_directory(dir)) << dir;
        for (const std::string& dir : c.notMade) EXPECT_FALSE(fs::exists(dir)) << dir;
    }
}

// Keeps what ValidateFolder says and answers its question as set.
struct RecordedQuestions : FolderQuestions {
    // Only records, so the test runs without a window or an event loop.
    void Warn(const QString& text) override { warnings.push_back(text); }
    bool AskYesNo(const QString& text) override {
        questions.push_back(text);
        return answer;
    }
    // Has to be set before ValidateFolder is called, because the question is answered during that
    // call.
    bool answer = true;
    std::vector<QString> warnings, questions;
};

TEST(ValidateFolder, MessagesAndCreation) {
    fixtures::TempFolder temp;
    fixtures::WriteFileText(temp / "file", "x");
    const QString newSub = Q(temp / "New/Sub");
    const QString blocked = Q(temp / "file/Sub");
    // The component " 100%s" is invalid for its leading blank. The expected warning holds the same
    // characters, so the path must not be treated as a format string when the message is built.
    const QString invalid = u"/ 100%s"_qs;  // a '%' of the path stays as it is
    // Order matters for the two newSub rows: the declined one comes first, while the folder is
    // still missing. Once the accepting row has made it, the question would no longer be asked. An
    // invalid path gives a warning and no question; a path that cannot be created gives the
    // question first and then the warning.
    const struct {
        QString path;
        bool answer;
        int result;
        std::vector<QString> questions, warnings;
        // Looked at for the newSub rows alone.
        bool created;
    } cases[] = {
        {Q(temp.path()), true, 0, {}, {}, false},
        {invalid, true, 1, {}, {"The folder:\n\n/ 100%s\n\nis invalid. Please reenter."}, false},
        {Q(temp / "Trail/"),
         true,
         1,
         {},
         {"The folder:\n\n" + Q(temp / "Trail/") + "\n\nis invalid. Please reenter."},
         false},
        {newSub,
         false,
         kFolderDeclined,
         {"The folder:\n\n" + newSub + "\n\ndoes not exist. Do you want the folder to be created?"},
         {},
         false},
        {newSub,
         true,
         0,
         {"The folder:\n\n" + newSub + "\n\ndoes not exist. Do you want the folder to be created?"},
         {},
         true},
        {blocked,
         true,
         2,
         {"The folder:\n\n" + blocked +
          "\n\ndoes not exist. Do you want the folder to be created?"},
         {"The folder:\n\n" + blocked + "\n\ncan not be created. Please double check."},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A fresh recorder for each row, so that messages of an earlier row do not count in the
        // comparison.
        RecordedQuestions recorded;
        recorded.answer = c.answer;
        EXPECT_EQ(ValidateFolder(c.path, recorded), c.result);
        EXPECT_EQ(recorded.questions, c.questions);
        EXPECT_EQ(recorded.warnings, c.warnings);
        // Both levels are checked, so declining must leave not even the parent "New" behind.
        if (c.path == newSub) {
            EXPECT_EQ(fs::is_directory(temp / "New"), c.created);
            EXPECT_EQ(fs::is_directory(temp / "New/Sub"), c.created);
        }
    }
}

TEST(CFolderBrowser, OkEnablingAndTreeSelection) {
    fixtures::TempFolder temp;
    fs::create_directories(temp / "Inner");
    CFolderBrowser browser(Q(temp.path()));
    EXPECT_EQ(browser.windowTitle(), u"Найти папку"_qs);
    EXPECT_EQ(browser.Path(), Q(temp.path()));
    EXPECT_TRUE(browser.OkButton()->isEnabled());

    browser.PathEdit()->clear();
    // QLineEdit emits textEdited for the user's typing but not for clear() or setText(), so the
    // test emits it by hand to stand for an edit.
    emit browser.PathEdit()->textEdited(QString());
    EXPECT_FALSE(browser.OkButton()->isEnabled());
    browser.PathEdit()->setText(u"/x"_qs);
    emit browser.PathEdit()->textEdited(u"/x"_qs);
    EXPECT_TRUE(browser.OkButton()->isEnabled());

    // Picking a folder in the tree puts its path in the field.
    auto* model = browser.Tree()->model();
    // The cast holds only while the tree's model is the file system model itself; with a proxy
    // model in between it would be undefined behaviour, and the index would belong to the wrong
    // model.
    const QModelIndex inner = static_cast<QFileSystemModel*>(model)->index(Q(temp / "Inner"));
    ASSERT_TRUE(inner.isValid());
    // No event loop runs between this call and the checks, so the field has to follow the
    // selection directly.
    browser.Tree()->setCurrentIndex(inner);
    EXPECT_EQ(browser.Path(), Q(temp / "Inner"));
    EXPECT_TRUE(browser.OkButton()->isEnabled());

    // No folder chosen (nothing with a local path): the field empties and OK is off.
    browser.Tree()->setCurrentIndex(QModelIndex());
    // A null QString compares equal to an empty one, so either passes.
    EXPECT_EQ(browser.Path(), QString());
    EXPECT_FALSE(browser.OkButton()->isEnabled());
}

TEST(CFolderBrowser, OkValidatesAndKeepsARefusedFolderOpen) {
    fixtures::TempFolder temp;
    CFolderBrowser browser(Q(temp.path()));
    browser.show();

    // An invalid folder: the warning, and the chooser stays open.
    browser.PathEdit()->setText(u"/ a"_qs);
    MessageBoxAnswer warning;
    // Has to be armed before the click: the message box runs its own event loop inside click(),
    // and the timer started here answers it from there. The record is written through a pointer
    // and must outlive that.
    AnswerMessageBox(&warning, QMessageBox::Ok);
    browser.OkButton()->click();
    EXPECT_TRUE(warning.seen);
    EXPECT_EQ(warning.text, u"The folder:\n\n/ a\n\nis invalid. Please reenter."_qs);
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_TRUE(browser.isVisible());
    // A dialog that has not been closed also has the result Rejected, so the visibility check
    // above is what shows it is still open.
    EXPECT_EQ(browser.result(), QDialog::Rejected);

    // A missing one, created on Yes; the chooser closes with it.
    const QString folder = Q(temp / "New/Sub");
    browser.PathEdit()->setText(folder);
    MessageBoxAnswer question;
    AnswerMessageBox(&question, QMessageBox::Yes);
    browser.OkButton()->click();
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.text, "The folder:\n\n" + folder +
                                 "\n\ndoes not exist. Do you want the folder to be created?");
    EXPECT_EQ(browser.result(), QDialog::Accepted);
    EXPECT_FALSE(browser.isVisible());
    // Both levels were missing, so Yes creates the parent as well.
    EXPECT_TRUE(fs::is_directory(temp / "New/Sub"));
}

TEST(CFolderBrowser, ChooseFolderGivesTheConfirmedFolder) {
    fixtures::TempFolder temp;
    fs::create_directories(temp / "Chosen");
    const QString chosenPath = Q(temp / "Chosen");
    // Capturing by reference works because ChooseFolder does not return until the chooser is
    // closed, so the locals are still alive when the answer runs.
    dialogtest::AnswerModal([&](QWidget* modal) {
        auto* browser = qobject_cast<CFolderBrowser*>(modal);
        ASSERT_NE(browser, nullptr);
        browser->PathEdit()->setText(chosenPath);
        browser->OkButton()->click();
    });
    QString chosen;
    EXPECT_TRUE(ChooseFolder(nullptr, Q(temp.path()), &chosen));
    EXPECT_EQ(chosen, chosenPath);

    dialogtest::AnswerModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    // Emptied so that the path from the first call cannot be taken for one written by the
    // cancelled call.
    chosen.clear();
    EXPECT_FALSE(ChooseFolder(nullptr, Q(temp.path()), &chosen));
    EXPECT_TRUE(chosen.isEmpty());
}

}  // namespace
}  // namespace quorvan
