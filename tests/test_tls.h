#pragma once

#include <string>

// Certificates for a TLS server on loopback, made afresh for each object in
// a scratch folder of its own and removed with it: an authority to trust,
// and server certificates (with their keys, as PEM files) that it signed or
// that no one did.
class TestCertificates {
 public:
  struct Pair {
    std::string certFile;
    std::string keyFile;
  };

  TestCertificates();  // throws std::runtime_error when they cannot be made
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // The authority, for DownloadLimits::caFile.
  const std::string& caFile() const { return caFile_; }
  // For 127.0.0.1 and localhost, signed by the authority.
  const Pair& server() const { return server_; }
  // Signed by the authority, but for another host name only.
  const Pair& otherHost() const { return otherHost_; }
  // For 127.0.0.1 and localhost, signed by its own key: trusted by no one.
  const Pair& selfSigned() const { return selfSigned_; }

 private:
  std::string dir_;
  std::string caFile_;
  Pair server_;
  Pair otherHost_;
  Pair selfSigned_;
};
