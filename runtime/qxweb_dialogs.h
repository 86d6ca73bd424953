// The runtime's own modal dialogs, in the program's language.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// HTTP authentication: true with the typed user name and password, false when cancelled.
// The password lives only in the returned string; nothing of it is logged or kept.
bool QxAskCredentials(QWidget *Parent, const QUrl &Url, const QString &Realm, QString &User,
                      QString &Password);

// Save dialog for a download, starting in Directory with FileName proposed; true with the
// chosen absolute path.
bool QxAskSaveTarget(QWidget *Parent, const QString &Directory, const QString &FileName, QString &Target);
