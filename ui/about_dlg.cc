/*
 * Builds the About box in code, placing its parts in dialog units that are turned into pixels, and
 * supplies the program's icon from compiled-in resources. The labels and the button are children
 * of the dialog, which deletes them.
 */
#include "ui/about_dlg.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "res/ui_texts.h"
#include "ui/dialog_units.h"

// The icon lives in a static library's resources, which must be registered
// by hand; Q_INIT_RESOURCE works only outside a namespace.
static void InitProgramResources() { Q_INIT_RESOURCE(kartownik); }

namespace kartownik {

QIcon ProgramIcon() {
  // A local static is set once, so the resources are registered on the first call, before addFile
  // looks up their paths.
  static const bool registered = (InitProgramResources(), true);
  (void)registered;
  QIcon icon;
  icon.addFile(QStringLiteral(":/kartownik/kartownik_32.xpm"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/kartownik/kartownik_16.xpm"), QSize(16, 16));
  return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  // CustomizeWindowHint drops the default title bar buttons, leaving just those named here.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8(ui_texts::kAboutCaption));
  setFont(DialogFont());
  const DialogUnits du;

  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  icon->setGeometry(du.ToPixels(11, 17, 20, 20));

  auto* text = new QLabel(QString::fromUtf8(ui_texts::kAboutText), this);
  // Plain text keeps Qt from reading a < in the text as markup.
  text->setTextFormat(Qt::PlainText);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setGeometry(du.ToPixels(40, 10, 154, 25));
  text->setObjectName(QStringLiteral("aboutText"));

  auto* line = new QLabel(QString::fromUtf8(ui_texts::kAboutLine), this);
  line->setTextFormat(Qt::PlainText);
  line->setGeometry(du.ToPixels(37, 40, 65, 8));
  line->setObjectName(QStringLiteral("aboutLine"));

  auto* ok = new QPushButton(QString::fromUtf8(ui_texts::kOk), this);
  ok->setGeometry(du.ToPixels(184, 35, 44, 13));
  // Enter presses the default button.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // In the same units as the parts: OK ends at 184 + 44 = 228, which leaves 7 to the right edge.
  setFixedSize(du.X(235), du.Y(55));
}

}  // namespace kartownik
