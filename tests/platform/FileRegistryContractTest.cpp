#include <gtest/gtest.h>

#include <QFile>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/FileRegistryStore.h"
#include "tests/fixtures/TempWorkspace.h"
#include "tests/platform/RegistryContract.h"

namespace tarnbeck::testing {
namespace {

// The registry's contract on the file store: a hive file of its own for every case.
class FileRegistry final : public RegistryUnderTest {
  public:
    RegistryStore& Store() override { return store_; }

    // Appends a section with the value in the registry editor's syntax, as another program
    // writing the file would: dword: for a number, hex(n): for the rest.
    void PutValue(const std::string& subKey, const std::string& name, std::uint32_t type,
                  const std::string& bytes) override {
        std::string line = "\n[HKEY_CURRENT_USER\\" + subKey + "]\n\"" + name + "\"=";
        if (type == 4 && bytes.size() == 4) {
            char hex[16];
            std::snprintf(
                hex, sizeof hex, "dword:%02x%02x%02x%02x", static_cast<unsigned char>(bytes[3]),
                static_cast<unsigned char>(bytes[2]), static_cast<unsigned char>(bytes[1]),
                static_cast<unsigned char>(bytes[0]));
            line += hex;
        } else {
            line += type == 3 ? "hex:" : "hex(" + std::to_string(type) + "):";
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
                line += (i == 0 ? "" : ",") + std::string(hex);
            }
        }
        QFile file(ws_.hivePath());
        const bool fresh = !file.exists();
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write((fresh ? "REGEDIT4\n" : "") + QByteArray::fromStdString(line + "\n"));
    }

    // Another program's registry editor: the file written again without the key.
    void RemoveKavendaKey() override {
        ws_.writeFile(QStringLiteral("registry.reg"),
                      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n");
    }

    std::size_t OpenKeyCount() const override { return store_.OpenKeyCount(); }

  private:
    TempWorkspace ws_;
    FileRegistryStore store_{ws_.hivePath().toStdString()};
};

}  // namespace

std::unique_ptr<RegistryUnderTest> MakeRegistryUnderTest() {
    return std::make_unique<FileRegistry>();
}

}  // namespace tarnbeck::testing
