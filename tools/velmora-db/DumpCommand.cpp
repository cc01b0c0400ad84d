/*
 * Prints entries of a database's Article table as "[编号] title", then the deciphered body in UTF-8
 * and a blank line; any further arguments pick which 编号 to print. Every 编号 is parsed before the
 * file is opened. Each requested 编号 that no row holds is reported and makes the status 1, while
 * the entries that were found still print.
 */
#include "Commands.h"

#include <jet4/Reader.h>
#include <text/Gbk.h>

#include <Unit_DESCrypt.h>
#include <velmora/Settings.h>

#include <cstdio>
#include <optional>
#include <set>

namespace {

// Only string and integer values are shown; any other alternative prints as nothing.
std::string text(const jet4::Value& v) {
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    if (auto* i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    return {};
}

} // namespace

int dumpCommand(const CommandArguments& args) {
    if (args.empty())
        return misuse("dump");
    std::set<std::int64_t> wanted;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::int64_t id = 0;
        if (!parseNumber(args[i], id))
            return misuse("dump", "\"" + args[i] + "\" is not a 编号");
        wanted.insert(id);
    }
    jet4::JetFile file = jet4::JetFile::load(args[0]);
    const std::optional<std::uint32_t> page = jet4::findTable(jet4::readCatalog(file), "Article");
    if (!page)
        return report("dump", args[0] + ": no table Article", 1);
    jet4::TableDef t = jet4::readTableDef(file, *page);
    const jet4::ColumnInfo* id = t.column(std::string("编号"));
    const jet4::ColumnInfo* title = t.column(std::string("标题"));
    const jet4::ColumnInfo* content = t.column(std::string("内容"));
    if (!id || !title || !content)
        return report("dump", args[0] + ": table Article lacks 编号, 标题 or 内容", 1);

    std::set<std::int64_t> found;
    for (const jet4::RowView& r : jet4::tableRows(file, t)) {
        jet4::Value idValue = jet4::readValue(file, t, *id, r);
        auto* number = std::get_if<std::int64_t>(&idValue);
        // With no 编号 given every row prints; with a list, a row whose 编号 is not an integer is
        // skipped.
        if (!wanted.empty() && (!number || !wanted.count(*number)))
            continue;
        if (number)
            found.insert(*number);
        jet4::Value body = jet4::readValue(file, t, *content, r);
        std::string plain;
        // A body that is not text leaves plain empty, so the entry prints with an empty body.
        if (auto* hex = std::get_if<std::string>(&body))
            DesDecryptHex(*hex, Settings::ContentKey, plain);
        std::printf("[%s] %s\n%s\n\n", text(idValue).c_str(),
                    text(jet4::readValue(file, t, *title, r)).c_str(), gbk::toUtf8(plain).c_str());
    }
    int status = 0;
    for (std::int64_t w : wanted)
        if (!found.count(w))
            status = report("dump", args[0] + ": no entry with 编号 " + std::to_string(w), 1);
    return status;
}
