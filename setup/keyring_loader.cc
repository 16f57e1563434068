#include <QCoreApplication>
#include <QLibrary>

#include "setup/keyring.h"

KeyringOpener KeyringPluginAt(QString path) {
  return [path = std::move(path)](std::string* err) -> std::unique_ptr<Keyring> {
    // Never unloaded: a keyring job that did not answer in time lives on
    // inside the plugin and may still end later.
    QLibrary plugin(path);
    using Make = Keyring* (*)();
    const auto make = reinterpret_cast<Make>(plugin.resolve(kMakeKeyringSymbol));
    if (!make) {
      if (err)
        *err = "the keyring support could not be loaded: " +
               plugin.errorString().toStdString();
      return nullptr;
    }
    return std::unique_ptr<Keyring>(make());
  };
}

QString DefaultKeyringPlugin() {
  return QCoreApplication::applicationDirPath() +
         QStringLiteral("/" BREVANTOR_KEYRING_PLUGIN_FROM_PROGRAM);
}
