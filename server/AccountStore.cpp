// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccountStore.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace Depot
{
namespace
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::string lowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(),
                        [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
        return text;
    }
} // namespace

AccountStore::AccountStore (std::filesystem::path accountsFile) : file (std::move (accountsFile)) {}

bool AccountStore::load()
{
    std::ifstream in (file);
    if (! in)
        return false;

    // With exceptions turned off, malformed JSON gives a discarded value, which fails the
    // is_object test below.
    const auto document = nlohmann::json::parse (in, nullptr, false);
    if (! document.is_object() || ! document.contains ("accounts") || ! document["accounts"].is_array())
        return false;

    // The old accounts are dropped only once the document has passed its checks, so a failed load
    // leaves them in place.
    accounts.clear();
    for (const auto& entry : document["accounts"])
    {
        // The address is the key that find and put go by, so an entry without one is skipped.
        if (! entry.is_object() || ! entry.contains ("email") || ! entry["email"].is_string())
            continue;

        Account account;
        account.email = entry["email"].get<std::string>();
        account.firstName = entry.value ("firstname", "");
        account.fullName = entry.value ("fullname", "");
        account.avatarFile = entry.value ("avatar", "");
        account.password = PasswordHash::fromJson (entry.value ("password", nlohmann::json()));

        // Either the text "all" or an array of ids; anything else leaves the account owning
        // nothing. Of [12, -3, "7"] only 12 is kept.
        const auto owned = entry.value ("owned", nlohmann::json());
        if (owned.is_string() && owned.get<std::string>() == "all")
            account.ownsEverything = true;
        else if (owned.is_array())
            for (const auto& id : owned)
                if (id.is_number_unsigned())
                    account.owned.insert (id.get<std::uint32_t>());

        accounts.push_back (std::move (account));
    }
    return true;
}

bool AccountStore::save() const
{
    auto list = nlohmann::json::array();
    for (const auto& account : accounts)
    {
        nlohmann::json entry = { { "email", account.email },
                                 { "firstname", account.firstName },
                                 { "fullname", account.fullName },
                                 { "avatar", account.avatarFile },
                                 { "password", account.password.toJson() } };
        // Mirrors load. For an account that owns everything, single ids in its set are not
        // written.
        if (account.ownsEverything)
            entry["owned"] = "all";
        else
            entry["owned"] = account.owned;
        list.push_back (entry);
    }

    const auto text = nlohmann::json ({ { "accounts", list } }).dump (4);
    // The new text goes to a file in the same folder, so that rename can put it in place of the
    // old one in a single step.
    const auto temporary = file.string() + ".new";
    const int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    // A short write counts as a failure, and rename is then not reached, so the previous accounts
    // file stays as it was.
    const bool written = ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
    ::close (fd);
    return written && ::rename (temporary.c_str(), file.c_str()) == 0;
}

// Returns a copy; a change to it reaches the store only through put.
std::optional<Account> AccountStore::find (const std::string& email) const
{
    const auto wanted = lowerCase (email);
    for (const auto& account : accounts)
        if (lowerCase (account.email) == wanted)
            return account;
    return std::nullopt;
}

// Changes the accounts in memory only; save has to follow for the file to change. An existing
// account is replaced as a whole and keeps its place in the list.
void AccountStore::put (const Account& account)
{
    const auto wanted = lowerCase (account.email);
    for (auto& existing : accounts)
    {
        if (lowerCase (existing.email) == wanted)
        {
            existing = account;
            return;
        }
    }
    accounts.push_back (account);
}
} // namespace Depot
