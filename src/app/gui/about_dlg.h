// CAboutDlg: the About box, with the program icon, the version and the notice
// of rights, and an OK button that closes it.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    static QString VersionText();
    static QString RightsText();
};
