/*
 * Builds two application-modal dialogs on the stack, runs each in its own event loop with exec(),
 * and hands results back through reference parameters. The return value says whether they were
 * filled: a cancelled dialog leaves the caller's strings as they were. Child widgets belong to the
 * dialog and are destroyed with it on return.
 */
#include "runtime/qxweb_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool QxAskCredentials(QWidget *Parent, const QUrl &Url, const QString &Realm, QString &User,
                      QString &Password)
{
    QDialog Dlg(Parent);
    Dlg.setObjectName(QStringLiteral("QxAuthDialog"));
    Dlg.setWindowTitle(QStringLiteral("Требуется авторизация"));
    Dlg.setWindowModality(Qt::ApplicationModal);

    auto *Info = new QLabel(&Dlg);
    // A URL without a host, such as a file: address, is shown whole instead, with any user name
    // and password in it left out.
    QString Text = QStringLiteral("Сервер %1 запрашивает имя пользователя и пароль.")
                       .arg(Url.host().isEmpty() ? Url.toDisplayString(QUrl::RemoveUserInfo) : Url.host());
    if (!Realm.isEmpty()) Text += QStringLiteral("\nОбласть: %1").arg(Realm);
    Info->setText(Text);
    // The realm is text sent by the server; as plain text, any markup in it is displayed literally
    // rather than rendered.
    Info->setTextFormat(Qt::PlainText);
    Info->setWordWrap(true);

    auto *UserEdit = new QLineEdit(&Dlg);
    UserEdit->setObjectName(QStringLiteral("User"));
    auto *PasswordEdit = new QLineEdit(&Dlg);
    PasswordEdit->setObjectName(QStringLiteral("Password"));
    PasswordEdit->setEchoMode(QLineEdit::Password);

    // Created without a parent; addLayout() below gives it to the dialog's layout, which then owns
    // it.
    auto *Form = new QFormLayout;
    Form->addRow(QStringLiteral("Имя пользователя:"), UserEdit);
    Form->addRow(QStringLiteral("Пароль:"), PasswordEdit);

    auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dlg);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dlg, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dlg, &QDialog::reject);

    auto *Layout = new QVBoxLayout(&Dlg);
    Layout->addWidget(Info);
    Layout->addLayout(Form);
    Layout->addWidget(Buttons);
    // Keeps the dialog at its size hint, so the user cannot resize it.
    Layout->setSizeConstraint(QLayout::SetFixedSize);

    const bool Ok = Dlg.exec() == QDialog::Accepted;
    if (Ok) {
        User = UserEdit->text();
        Password = PasswordEdit->text();
    }
    PasswordEdit->clear();
    return Ok;
}

bool QxAskSaveTarget(QWidget *Parent, const QString &Directory, const QString &FileName, QString &Target)
{
    QFileDialog Dlg(Parent, QStringLiteral("Сохранить файл"), Directory);
    Dlg.setObjectName(QStringLiteral("QxSaveDialog"));
    Dlg.setAcceptMode(QFileDialog::AcceptSave);
    Dlg.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog: the same look everywhere, with or without a desktop's file chooser.
    Dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    Dlg.setWindowModality(Qt::ApplicationModal);
    Dlg.selectFile(FileName);
    if (Dlg.exec() != QDialog::Accepted || Dlg.selectedFiles().isEmpty()) return false;
    // Makes the path absolute and collapses its dots, for example /a/b/../c.txt becomes /a/c.txt.
    Target = QDir::cleanPath(QFileInfo(Dlg.selectedFiles().constFirst()).absoluteFilePath());
    return true;
}
