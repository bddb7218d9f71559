#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Win32RegistryStore.h"
#include "tests/platform/RegistryContract.h"

namespace tarnbeck::testing {
namespace {

// The registry's contract on the registry itself. Every case starts without the program's
// key; the Thai cases need the Thai ANSI code page, which the test run sets (under Wine,
// a Thai locale).
class Win32Registry final : public RegistryUnderTest {
  public:
    Win32Registry() {
        RemoveKavendaKey();
        EXPECT_EQ(::GetACP(), 874u) << "the registry's texts must cross in the Thai code page";
    }
    ~Win32Registry() override { RemoveKavendaKey(); }

    RegistryStore& Store() override { return store_; }

    void PutValue(const std::string& subKey, const std::string& name, std::uint32_t type,
                  const std::string& bytes) override {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                    nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(::RegSetValueExA(key, name.c_str(), 0, type,
                                   reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        ::RegCloseKey(key);
    }

    void RemoveKavendaKey() override {
        const LONG rc = ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kavenda");
        EXPECT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
    }

    std::size_t OpenKeyCount() const override { return store_.OpenKeyCount(); }

  private:
    Win32RegistryStore store_;
};

}  // namespace

std::unique_ptr<RegistryUnderTest> MakeRegistryUnderTest() {
    return std::make_unique<Win32Registry>();
}

}  // namespace tarnbeck::testing
