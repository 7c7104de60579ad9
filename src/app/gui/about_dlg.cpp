/*
 * Builds a small fixed-size modal dialog whose controls are placed by hand in dialog units instead
 * of by a layout. The constructor does all the work; the two static texts can also be read without
 * creating the dialog.
 */
#include "app/gui/about_dlg.h"

#include "app/gui/dialog_units.h"
#include "app/gui/tavisk_icon.h"

#include <QLabel>
#include <QPushButton>

QString CAboutDlg::VersionText() { return QStringLiteral("Tavisk Version 3.0.1"); }

QString CAboutDlg::RightsText() { return QStringLiteral("Copyright (C) 2026 the Tavisk developers"); }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Tavisk"));
    setWindowIcon(TaviskIcon());
    setModal(true);

    // Placed in dialog units of the window's font.  The text column is wide
    // enough for the notice of rights, which is longer than the version line.
    const DialogUnits du(font());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("iconLabel"));
    const QRect iconRect = du.Rect(11, 17, 20, 20);
    // Horizontal and vertical units differ in pixels, so 20 by 20 units is seldom square. The
    // shorter side is used for both the picture and its label, which keeps the icon undistorted.
    const int side = qMin(iconRect.width(), iconRect.height());
    icon->setPixmap(PaintTaviskIcon(side));
    icon->setGeometry(QRect(iconRect.topLeft(), QSize(side, side)));

    auto* version = new QLabel(VersionText(), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setGeometry(du.Rect(40, 10, 180, 8));

    auto* rights = new QLabel(RightsText(), this);
    rights->setObjectName(QStringLiteral("rightsLabel"));
    rights->setGeometry(du.Rect(40, 25, 180, 8));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    // The text column ends at unit 40 + 180 = 220, 8 units before this button.
    ok->setGeometry(du.Rect(228, 7, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(du.X(285), du.Y(55));
}
