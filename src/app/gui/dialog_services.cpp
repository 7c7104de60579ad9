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
    dialog.setNameFilter(QStringLiteral("Input Files (*.inp);;All Files (*)"));
    dialog.setDefaultSuffix(QStringLiteral("inp"));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

void QtDialogServices::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tavisk"), text, QMessageBox::Ok, parent);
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
    if (bytes.isEmpty() || bytes.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}
