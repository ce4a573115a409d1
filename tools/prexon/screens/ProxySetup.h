#pragma once
// The proxy dialog of the set-up program: an address and a port, OK and Cancel.

#include <QDialog>

#include <string>

class QLineEdit;

namespace vkr::prexon {

class TfrmProxySetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProxySetup(QWidget* parent = nullptr);
    std::string Address() const;
    std::string Port() const;
    void SetAddress(const std::string& big5);
    void SetPort(const std::string& big5);
    QLineEdit* AddressEdit() const { return ip_; }
    QLineEdit* PortEdit() const { return port_; }

private:
    QLineEdit *ip_, *port_;
};

} // namespace vkr::prexon
