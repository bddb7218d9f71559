#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/RegistryStore.h"

// What the program relies on from the registry, as one table of cases that runs against
// every store: the file store on Linux, and the Win32 store on the real registry API (under
// Wine in the tests). Standard library and GoogleTest only, so that it builds for both.
namespace tarnbeck::testing {

// A registry for one case, in which HKEY_CURRENT_USER\Software\Kavenda does not exist yet.
class RegistryUnderTest {
  public:
    virtual ~RegistryUnderTest() = default;

    // The store whose answers are checked.
    virtual RegistryStore& Store() = 0;
    // Writes a value of any type under HKEY_CURRENT_USER\<subKey> (made when missing), as
    // another program would; the store itself writes texts only.
    virtual void PutValue(const std::string& subKey, const std::string& name, std::uint32_t type,
                          const std::string& bytes) = 0;
    // Removes HKEY_CURRENT_USER\Software\Kavenda and everything below it, as another program
    // would.
    virtual void RemoveKavendaKey() = 0;
    // Keys the store holds open (none once every case has closed what it opened).
    virtual std::size_t OpenKeyCount() const = 0;
};

// Made by each test program for the store it checks.
std::unique_ptr<RegistryUnderTest> MakeRegistryUnderTest();

}  // namespace tarnbeck::testing
