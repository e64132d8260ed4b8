// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PasswordHash.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Depot
{
/** One customer: who they are, their password hash and what they own. */
struct Account
{
    std::string email;
    std::string firstName;
    std::string fullName;
    std::string avatarFile; // a file name beside the accounts file, or empty
    bool ownsEverything = false;
    std::set<std::uint32_t> owned;
    PasswordHash password;

    bool owns (std::uint32_t productId) const { return ownsEverything || owned.count (productId) > 0; }
};

/** The accounts file: a JSON document holding no password in clear, written owner-only. */
class AccountStore
{
public:
    explicit AccountStore (std::filesystem::path file);

    /** Reads the file; false when it is missing or not an accounts document. */
    bool load();

    /** Writes the file with mode 0600. */
    bool save() const;

    /** The account with this e-mail address, compared without regard to case. */
    std::optional<Account> find (const std::string& email) const;

    /** Adds the account or replaces the one with the same address. */
    void put (const Account& account);

    std::filesystem::path folder() const { return file.parent_path(); }

private:
    std::filesystem::path file;
    std::vector<Account> accounts;
};
} // namespace Depot
