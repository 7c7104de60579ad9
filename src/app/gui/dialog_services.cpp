/*
 * Carries out the window's dialog requests, either with real Qt dialogs or, for messages alone, by
 * writing to standard error. Each dialog is a local object run with exec, so a call returns once
 * the user has answered and the dialog is gone by then.
 */
#include "app/gui/dialog_services.h"

#include "app/gui/about_dlg.h"

#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

QString QtDialogServices::ChooseInputFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Models (*.inp *.toml);;Input Files (*.inp);;Model Descriptions (*.toml);;"
                                        "All Files (*)"));
    dialog.setDefaultSuffix(QStringLiteral("inp"));
    // Cancelling gives a null QString, which callers see as an empty path.
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

QString QtDialogServices::ChooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                                        const QString& filter)
{
    QFileDialog dialog(parent, title, suggestedPath);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // The extension of the filter's first pattern ("*.png" -> "png").
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    // For "PNG Pictures (*.png)" star is 14 and end stops at the bracket, 19, so mid(16, 3) yields
    // "png". A filter such as "All Files (*)" has no "*." and leaves the default suffix unset.
    if (star >= 0) {
        qsizetype end = star + 2;
        while (end < filter.size() && filter[end].isLetterOrNumber()) ++end;
        dialog.setDefaultSuffix(filter.mid(star + 2, end - star - 2));
    }
    if (!suggestedPath.isEmpty()) dialog.selectFile(suggestedPath);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

void QtDialogServices::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tavisk"), text, QMessageBox::Ok, parent);
    // Plain text stops Qt from detecting markup in the message and rendering it as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtDialogServices::ShowAbout(QWidget* parent)
{
    CAboutDlg about(parent);
    about.exec();
}

void StreamDialogServices::ShowMessage(QWidget*, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fputs(bytes.constData(), stderr);
    // The emptiness test must come first, because back() needs at least one byte. An empty message
    // still produces a line break.
    if (bytes.isEmpty() || bytes.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}
