// DialogServices: the modal dialogs of the window (the open-file and
// save-file dialogs, the message boxes and the About box) behind one
// interface.
//
// The window never opens a modal dialog itself; it asks its DialogServices.
// The program uses QtDialogServices (real dialogs) or, for unattended runs,
// StreamDialogServices (message texts to standard error); tests use a fake
// that answers at once, so no modal dialog ever waits for a click in a test.
#pragma once

#include <QString>

class QWidget;

class DialogServices {
public:
    virtual ~DialogServices() = default;

    // Asks for an existing input file or model description; returns its
    // path, or an empty text when the user cancelled.
    virtual QString ChooseInputFile(QWidget* parent) = 0;
    // Asks where to save a file of the kind `filter` names ("PNG Pictures
    // (*.png)"), starting at `suggestedPath`; returns the path, or an empty
    // text when the user cancelled.
    virtual QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                                   const QString& filter) = 0;
    // A modal message box with the text and an OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // The modal About box.
    virtual void ShowAbout(QWidget* parent) = 0;
};

// The real dialogs: the file dialog with the filters "Models (*.inp *.toml)",
// "Input Files (*.inp)", "Model Descriptions (*.toml)" and "All Files (*)",
// default extension .inp, for existing files only; the save
// dialog, which asks before it replaces a file and adds the filter's
// extension to a name without one; message
// boxes titled "Tavisk" with an OK button; CAboutDlg.
class QtDialogServices : public DialogServices {
public:
    QString ChooseInputFile(QWidget* parent) override;
    QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                           const QString& filter) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowAbout(QWidget* parent) override;
};

// For unattended runs (tavisk-gui --no-boxes): each message box text is
// written to standard error instead of waiting for OK.  Choosing a file and
// the About box still use the real dialogs.
class StreamDialogServices : public QtDialogServices {
public:
    void ShowMessage(QWidget* parent, const QString& text) override;
};
