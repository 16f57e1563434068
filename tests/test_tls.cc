/*
 * Makes a throwaway certificate authority and three server certificates with OpenSSL, and writes
 * them as PEM files in a temporary folder that goes with the object. One certificate is for
 * loopback and signed by the authority, one is signed by it for another host, and one is for
 * loopback but signed by itself, so a client's checks of issuer and host can be tried apart. Keys
 * and certificates are built in memory first, and a failing OpenSSL call throws through Check().
 * The authority's own key stays in memory.
 */
#include "tests/test_tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The freeing function is part of the type, so the deleter holds no state and the pointers below
// need no argument for it.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using ExtensionPtr =
    std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

// P-256 keys: quick to make, and every TLS library takes them.
KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "cannot make a key");
  return key;
}

struct Subject {
  const char* commonName;
  // subjectAltName, or null for none (the authority)
  const char* altNames;
};

// A certificate for `subject` and `key`, signed by `issuerKey` as `issuer`
// (itself when null), valid from an hour ago for a day.
CertPtr NewCertificate(const Subject& subject, EVP_PKEY* key, X509* issuer,
                       EVP_PKEY* issuerKey, long serial, bool authority) {
  CertPtr cert(X509_new());
  Check(cert != nullptr, "cannot make a certificate");
  X509* x = cert.get();
  // The field counts from zero: 2 means version 3, the one that has extensions.
  Check(X509_set_version(x, 2) == 1, "cannot set the version");
  Check(ASN1_INTEGER_set(X509_get_serialNumber(x), serial) == 1, "cannot set a serial");
  Check(X509_gmtime_adj(X509_getm_notBefore(x), -3600) != nullptr, "cannot set a date");
  Check(X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600) != nullptr,
        "cannot set a date");
  X509_NAME* name = X509_get_subject_name(x);
  // The lengths and places are -1 for a string ended by a null and an entry added at the end.
  Check(X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC,
            reinterpret_cast<const unsigned char*>(subject.commonName), -1, -1, 0) == 1,
        "cannot name it");
  // The subject has to be filled in by now, since a self-signed certificate takes it as its
  // issuer's name too.
  Check(X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name) == 1,
        "cannot name its issuer");
  // Set before the extensions, because "hash" computes the subject key identifier from this key.
  Check(X509_set_pubkey(x, key) == 1, "cannot set its key");

  // The subject key identifier comes first: a self-signed certificate's
  // authority key identifier is read from it.
  std::vector<std::pair<int, const char*>> extensions = {
      {NID_subject_key_identifier, "hash"},
      {NID_authority_key_identifier, "keyid:always"},
  };
  if (authority) {
    extensions.push_back({NID_basic_constraints, "critical,CA:TRUE"});
    extensions.push_back({NID_key_usage, "critical,keyCertSign,cRLSign"});
  } else {
    extensions.push_back({NID_basic_constraints, "critical,CA:FALSE"});
    extensions.push_back({NID_key_usage, "critical,digitalSignature"});
    extensions.push_back({NID_ext_key_usage, "serverAuth"});
  }
  if (subject.altNames) extensions.push_back({NID_subject_alt_name, subject.altNames});
  X509V3_CTX ctx;
  // Tells the extensions whose key identifiers to read: the issuer's for the authority key
  // identifier, the certificate's own for the subject's.
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    Check(extension != nullptr, "cannot make an extension");
    // The certificate takes a copy, so `extension` still frees its own.
    Check(X509_add_ext(x, extension.get(), -1) == 1, "cannot add an extension");
  }
  // Signed last, as the signature covers all that was set above. X509_sign() returns the
  // signature's size, hence the test for more than 0.
  Check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "cannot sign it");
  return cert;
}

void WritePem(const std::string& path, X509* cert) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
  Check(file && PEM_write_X509(file.get(), cert) == 1, "cannot write a certificate");
}

// No cipher and no passphrase are given, so the key is written unencrypted and a server can load
// it without being asked for one.
void WritePem(const std::string& path, EVP_PKEY* key) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), &std::fclose);
  Check(file && PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr,
                                     nullptr) == 1,
        "cannot write a key");
}

}  // namespace

TestCertificates::TestCertificates() {
  // mkdtemp() writes the folder's real name over the X's, so it needs a string it may change.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "brevantor-tls-XXXXXX").string();
  Check(::mkdtemp(pattern.data()) != nullptr, "cannot make a folder");
  dir_ = pattern;
  try {
    const char* loopback = "IP:127.0.0.1,DNS:localhost";
    KeyPtr caKey = NewKey();
    CertPtr ca = NewCertificate({"Brevantor test authority", nullptr}, caKey.get(),
                                nullptr, nullptr, 1, true);
    caFile_ = dir_ + "/ca.pem";
    WritePem(caFile_, ca.get());

    // Makes a key and its certificate, and records their paths in `pair`. Serials differ, 2 to 4
    // after the authority's 1, because an issuer and serial together identify a certificate.
    const auto make = [&](Pair& pair, const char* stem, const Subject& subject,
                          bool signedByCa, long serial) {
      KeyPtr key = NewKey();
      CertPtr cert =
          signedByCa
              ? NewCertificate(subject, key.get(), ca.get(), caKey.get(), serial, false)
              : NewCertificate(subject, key.get(), nullptr, nullptr, serial, false);
      pair.certFile = dir_ + "/" + stem + ".pem";
      pair.keyFile = dir_ + "/" + stem + ".key";
      WritePem(pair.certFile, cert.get());
      WritePem(pair.keyFile, key.get());
    };
    make(server_, "server", {"127.0.0.1", loopback}, true, 2);
    make(otherHost_, "other-host", {"other.example", "DNS:other.example"}, true, 3);
    // Same names as the first, but without the authority's signature: trusting ca.pem alone is not
    // enough to accept it.
    make(selfSigned_, "self-signed", {"127.0.0.1", loopback}, false, 4);
  } catch (...) {
    // The destructor will not run after a throw in here, so the folder is removed now. The error
    // code keeps a failing removal from replacing the exception under way.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    throw;
  }
}

TestCertificates::~TestCertificates() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}
