#!/usr/bin/env python3
"""Writes folders as examiners receive them, for the tests of finding every history in a folder.

    make_source_tree.py KIND OUT [options]

KIND is one of
    mac-home      a Mac home folder: the default profile's History.db (with its WAL), two named
                  profiles ("Work", and "Travel" with a WAL of its own) and SafariTabs.db naming
                  them. --names-in-wal: the names live only in SafariTabs.db-wal. --no-tabs: no
                  SafariTabs.db at all. --old-plist: an old Library/Safari/History.plist too.
    windows-user  a Windows user folder with AppData/Roaming/Apple Computer/Safari/History.plist
    backup        an unencrypted iPhone backup (Manifest.db, Manifest.plist, files under their
                  hashed names): the Safari app's History.db and its WAL, HomeDomain's older
                  History.db, one named profile, SafariTabs.db, an old History.plist, a row whose
                  file is missing and one whose id would leave the backup. --no-wal: no -wal
                  files. --ipad: the backup of an iPad.
    encrypted     an encrypted backup: Manifest.plist says IsEncrypted, Manifest.db is not SQLite
    damaged-backup a backup whose Manifest.db is damaged
    strays        files under histories' names that are not what they seem, beside one real
                  history in an unusual place, and a symbolic-link loop
    hot-journal   OUT/History.db with OUT/History.db-journal, copied mid-transaction: the file
                  holds uncommitted pages that the journal takes back (a read-only connection
                  refuses such a file); committed: user_version 7 and two items
    odd-tabs      OUT/SafariTabs.db whose titles are hostile or odd (control characters,
                  invalid UTF-8, long, empty); OUT/huge/SafariTabs.db has a 100 KB title
    big-manifest  OUT/Manifest.db listing 20,000 of Safari's files, more than any backup
    set           every one of the above as OUT/<name> (SET below), in one run: the tests share
                  them, since starting Python costs more than making a tree

Every database is made by SQLite (Python's sqlite3), every property list by plistlib. The
backup's file names are SHA-1("<domain>-<relativePath>") as the backups make them.
"""
import argparse
import hashlib
import os
import plistlib
import shutil
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "history"))
import make_history_db  # noqa: E402

WORK_UUID = "6E1A2F0C-3B7D-4C55-9E21-0A7B8C9D1E2F"
TRAVEL_UUID = "A0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF"
PHONE_PROFILE_UUID = "11111111-2222-4333-8444-555555555555"
CONTAINER = "Library/Containers/com.apple.Safari/Data/Library/Safari"

TABS_SCHEMA = """
CREATE TABLE bookmarks (id INTEGER PRIMARY KEY AUTOINCREMENT, special_id INTEGER DEFAULT 0,
  parent INTEGER, type INTEGER, title TEXT, url TEXT, num_children INTEGER DEFAULT 0,
  order_index INTEGER NOT NULL DEFAULT 0, external_uuid TEXT UNIQUE, subtype INTEGER DEFAULT 0);
"""


def items(tag, count=2):
    """History items that say which file they came from."""
    return [(i, "http://%s.example/%d" % (tag, i), i, [(i, 600000000.0 + i, "%s %d" % (tag, i))])
            for i in range(1, count + 1)]


def history_db(path, tag, with_wal=False):
    """A history; with_wal: its newest rows only in the -wal beside it, as a running browser
    leaves it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if not with_wal:
        make_history_db.create(path, items(tag)).close()
        return
    with tempfile.TemporaryDirectory() as scratch:
        live = os.path.join(scratch, "History.db")
        db = make_history_db.create(live, items(tag), journal="wal")
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        db.execute("PRAGMA wal_autocheckpoint=0")
        make_history_db.insert(db, [(9, "http://%s.example/in-the-log" % tag, 1,
                                     [(9, 600000900.0, "%s in the log" % tag)])])
        db.commit()
        for suffix in ("", "-wal"):
            shutil.copyfile(live + suffix, path + suffix)
        db.close()


def tabs_db(path, profiles, names_in_wal=False):
    """SafariTabs.db: a tab group or two, and one row of subtype 2 per profile."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        live = os.path.join(scratch, "SafariTabs.db")
        db = sqlite3.connect(live)
        db.executescript(TABS_SCHEMA)
        db.execute("PRAGMA journal_mode=wal")
        db.execute("INSERT INTO bookmarks (type, title, external_uuid, subtype) "
                   "VALUES (1, 'Shopping', 'B5C4D3E2-0000-4000-8000-000000000001', 0)")
        db.commit()
        if names_in_wal:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            db.execute("PRAGMA wal_autocheckpoint=0")
        db.executemany("INSERT INTO bookmarks (type, title, external_uuid, subtype) "
                       "VALUES (1, ?, ?, 2)", [(title, uuid) for uuid, title in profiles])
        db.commit()
        if not names_in_wal:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        suffixes = ("", "-wal") if names_in_wal else ("",)
        for suffix in suffixes:
            shutil.copyfile(live + suffix, path + suffix)
        db.close()


def history_plist(path, tag, fmt=plistlib.FMT_BINARY):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    history = {"WebHistoryDates": [{"": "http://%s.example/" % tag, "title": tag,
                                    "lastVisitedDate": "600000000.0", "visitCount": 3}],
               "WebHistoryFileVersion": 1}
    with open(path, "wb") as f:
        plistlib.dump(history, f, fmt=fmt)


def mac_home(out, names_in_wal=False, no_tabs=False, old_plist=False):
    history_db(os.path.join(out, "Library/Safari/History.db"), "default", with_wal=True)
    history_db(os.path.join(out, CONTAINER, "Profiles", WORK_UUID, "History.db"), "work")
    history_db(os.path.join(out, CONTAINER, "Profiles", TRAVEL_UUID, "History.db"), "travel",
               with_wal=True)
    if not no_tabs:
        tabs_db(os.path.join(out, CONTAINER, "SafariTabs.db"),
                [("DefaultProfile", "Personal"), (WORK_UUID, "Work"),
                 (TRAVEL_UUID.lower(), "Travel \u2708")], names_in_wal)
    if old_plist:
        history_plist(os.path.join(out, "Library/Safari/History.plist"), "old-mac")
    # What else such a folder holds, not to be taken for a history.
    os.makedirs(os.path.join(out, "Library/Safari/Favicon Cache"), exist_ok=True)
    with open(os.path.join(out, "Library/Safari/Bookmarks.plist"), "wb") as f:
        plistlib.dump({"Children": []}, f, fmt=plistlib.FMT_BINARY)
    os.makedirs(os.path.join(out, "Documents"), exist_ok=True)
    with open(os.path.join(out, "Documents/notes.txt"), "w") as f:
        f.write("nothing here\n")


def windows_user(out):
    history_plist(os.path.join(out, "AppData/Roaming/Apple Computer/Safari/History.plist"),
                  "windows")
    os.makedirs(os.path.join(out, "AppData/Local/Temp"), exist_ok=True)


def file_id(domain, relative_path):
    return hashlib.sha1(("%s-%s" % (domain, relative_path)).encode()).hexdigest()


SAFARI_APP = "AppDomain-com.apple.mobilesafari"


def manifest_plist(out, encrypted, product="iPhone14,2"):
    with open(os.path.join(out, "Manifest.plist"), "wb") as f:
        plistlib.dump({"IsEncrypted": encrypted, "Version": "10.0",
                       "Lockdown": {"ProductType": product, "DeviceName": "Test device"},
                       "Applications": {"com.apple.mobilesafari": {"Path": "/x"}}},
                      f, fmt=plistlib.FMT_BINARY)


def backup(out, no_wal=False, ipad=False):
    os.makedirs(out, exist_ok=True)
    rows = []  # (domain, relativePath, flags)
    with tempfile.TemporaryDirectory() as scratch:
        def put(domain, relative_path, source):
            fid = file_id(domain, relative_path)
            os.makedirs(os.path.join(out, fid[:2]), exist_ok=True)
            shutil.copyfile(source, os.path.join(out, fid[:2], fid))
            rows.append((fid, domain, relative_path, 1))

        def put_db(domain, relative_path, tag, with_wal):
            made = os.path.join(scratch, tag, "History.db")
            history_db(made, tag, with_wal=with_wal)
            put(domain, relative_path, made)
            if with_wal:
                put(domain, relative_path + "-wal", made + "-wal")

        put_db(SAFARI_APP, "Library/Safari/History.db", "phone", not no_wal)
        put_db("HomeDomain", "Library/Safari/History.db", "phone-home", False)
        put_db(SAFARI_APP, "Library/Safari/Profiles/%s/History.db" % PHONE_PROFILE_UUID,
               "phone-school", not no_wal)
        tabs = os.path.join(scratch, "tabs", "SafariTabs.db")
        tabs_db(tabs, [(PHONE_PROFILE_UUID, "School")])
        put(SAFARI_APP, "Library/Safari/SafariTabs.db", tabs)
        plist = os.path.join(scratch, "History.plist")
        history_plist(plist, "phone-old")
        put("HomeDomain", "Library/Safari/History.plist", plist)
        other = os.path.join(scratch, "photo.jpg")
        with open(other, "wb") as f:
            f.write(b"\xff\xd8 not a history")
        put("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", other)
    # Listed in the manifest, but the backup never got the file.
    rows.append((file_id(SAFARI_APP, "Library/Safari/Profiles/GONE/History.db"), SAFARI_APP,
                 "Library/Safari/Profiles/GONE/History.db", 1))
    # A hostile id that would name a file outside the backup.
    rows.append(("../../../etc/passwd", "HomeDomain", "Library/Safari/History.db-journal", 1))
    rows.append((file_id(SAFARI_APP, "Library/Safari"), SAFARI_APP, "Library/Safari", 2))

    db = sqlite3.connect(os.path.join(out, "Manifest.db"))
    db.executescript("CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, "
                     "relativePath TEXT, flags INTEGER, file BLOB);"
                     "CREATE INDEX FilesDomainIdx ON Files(domain);"
                     "CREATE INDEX FilesRelativePathIdx ON Files(relativePath);"
                     "CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);")
    # The metadata blob of a real manifest, a few kilobytes of binary property list.
    metadata = plistlib.dumps({"$objects": ["x" * 3000]}, fmt=plistlib.FMT_BINARY)
    db.executemany("INSERT INTO Files VALUES (?, ?, ?, ?, ?)",
                   [row + (metadata,) for row in rows])
    db.commit()
    db.close()
    manifest_plist(out, False, "iPad13,1" if ipad else "iPhone14,2")
    with open(os.path.join(out, "Info.plist"), "wb") as f:
        plistlib.dump({"Device Name": "Test device"}, f)
    with open(os.path.join(out, "Status.plist"), "wb") as f:
        plistlib.dump({"IsFullBackup": False}, f)


def encrypted(out):
    os.makedirs(out, exist_ok=True)
    manifest_plist(out, True)
    with open(os.path.join(out, "Manifest.db"), "wb") as f:
        f.write(os.urandom(8192))
    fid = file_id(SAFARI_APP, "Library/Safari/History.db")
    os.makedirs(os.path.join(out, fid[:2]))
    with open(os.path.join(out, fid[:2], fid), "wb") as f:
        f.write(os.urandom(4096))


def damaged_backup(out):
    backup(out, no_wal=True)
    with open(os.path.join(out, "Manifest.db"), "r+b") as f:
        f.seek(100)
        f.write(bytes(range(256)) * 8)


def strays(out):
    os.makedirs(out, exist_ok=True)
    os.makedirs(os.path.join(out, "Downloads"), exist_ok=True)
    make_history_db.foreign(os.path.join(out, "Downloads", "History.db"))
    os.makedirs(os.path.join(out, "Old"), exist_ok=True)
    make_history_db.damaged(os.path.join(out, "Old", "History.db"))
    os.makedirs(os.path.join(out, "Notes"), exist_ok=True)
    with open(os.path.join(out, "Notes", "History.plist"), "wb") as f:
        plistlib.dump({"Chapters": ["one", "two"]}, f)
    os.makedirs(os.path.join(out, "Text"), exist_ok=True)
    with open(os.path.join(out, "Text", "History.db"), "w") as f:
        f.write("A history of the house, in plain text.\n")
    with open(os.path.join(out, "Text", "History.plist"), "w") as f:
        f.write("Neither a property list.\n")
    # A real history where no browser keeps one, copied there by someone, in XML.
    history_db(os.path.join(out, "Evidence", "copy 1", "History.db"), "copied")
    history_plist(os.path.join(out, "Evidence", "copy 2", "History.plist"), "copied-plist",
                  fmt=plistlib.FMT_XML)
    # Links: a loop back up the tree, and a link under a history's name to a real history.
    os.makedirs(os.path.join(out, "Loop", "inner"), exist_ok=True)
    os.symlink("..", os.path.join(out, "Loop", "inner", "up"))
    os.symlink(os.path.join("..", "Evidence", "copy 1", "History.db"),
               os.path.join(out, "Loop", "History.db"))
    # Deeper than the search goes: nine folders below.
    deep = os.path.join(out, *["d%d" % i for i in range(1, 10)])
    history_db(os.path.join(deep, "History.db"), "too-deep")


def hot_journal(out):
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        live = os.path.join(scratch, "History.db")
        make_history_db.create(live, items("committed")).close()
        db = sqlite3.connect(live, isolation_level=None)
        db.execute("PRAGMA user_version = 7")
        db.execute("PRAGMA cache_size = 1")  # spills the transaction's pages into the file
        db.execute("BEGIN")
        db.execute("PRAGMA user_version = 99")
        for i in range(500):
            db.execute("INSERT INTO history_items (url, visit_count, daily_visit_counts, "
                       "should_recompute_derived_visit_counts, visit_count_score) "
                       "VALUES (?, 1, x'00', 0, 0)", ("http://uncommitted.example/%d/" % i
                                                     + "x" * 400,))
        for suffix in ("", "-journal"):
            shutil.copyfile(live + suffix, os.path.join(out, "History.db" + suffix))
        db.execute("ROLLBACK")
        db.close()


def odd_tabs(out):
    os.makedirs(os.path.join(out, "huge"), exist_ok=True)
    db = sqlite3.connect(os.path.join(out, "SafariTabs.db"))
    db.executescript(TABS_SCHEMA)
    rows = [("CTRL", "Line\none\ttab\x7f "), ("LONG", "\u00e9" * 150), ("EMPTY", ""),
            ("NULL", None), ("SPACES", "  Trimmed  ")]
    db.executemany("INSERT INTO bookmarks (type, title, external_uuid, subtype) "
                   "VALUES (1, ?, ?, 2)", [(t, u) for u, t in rows])
    db.execute("INSERT INTO bookmarks (type, title, external_uuid, subtype) "
               "VALUES (1, CAST(x'4fff6b' AS TEXT), 'INVALID', 2)")
    db.commit()
    db.close()
    db = sqlite3.connect(os.path.join(out, "huge", "SafariTabs.db"))
    db.executescript(TABS_SCHEMA)
    db.execute("INSERT INTO bookmarks (type, title, external_uuid, subtype) "
               "VALUES (1, ?, 'HUGE', 2)", ("x" * 100000,))
    db.commit()
    db.close()


def big_manifest(out):
    os.makedirs(out, exist_ok=True)
    db = sqlite3.connect(os.path.join(out, "Manifest.db"))
    db.execute("CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, "
               "flags INTEGER, file BLOB)")
    db.executemany("INSERT INTO Files VALUES (?, ?, ?, 1, NULL)",
                   ((file_id(SAFARI_APP, p), SAFARI_APP, p) for p in
                    ("Library/Safari/Profiles/%05d/History.db" % i for i in range(20000))))
    db.commit()
    db.close()


def machine(out):
    """A whole disk's worth: two Mac homes, a Windows user, and backups, one home deep enough
    that its profiles lie below the search's depth limit."""
    mac_home(os.path.join(out, "Users", "alice"))
    mac_home(os.path.join(out, "Users", "bob"), no_tabs=True)
    windows_user(os.path.join(out, "Users", "carol"))
    mobile = os.path.join(out, "Users", "alice", "Library", "Application Support", "MobileSync",
                          "Backup")
    backup(os.path.join(mobile, "00008030-001A2B3C4D5E6F70"))
    encrypted(os.path.join(mobile, "00008101-000A1B2C3D4E5F60"))
    mac_home(os.path.join(out, "Volumes", "a", "b", "c", "d", "archive"))


SET = {
    "mac-home": lambda out: mac_home(out),
    "mac-home-names-in-wal": lambda out: mac_home(out, names_in_wal=True),
    "mac-home-no-tabs": lambda out: mac_home(out, no_tabs=True, old_plist=True),
    "windows-user": windows_user,
    "backup": lambda out: backup(out),
    "backup-no-wal": lambda out: backup(out, no_wal=True),
    "backup-ipad": lambda out: backup(out, ipad=True),
    "encrypted": encrypted,
    "damaged-backup": damaged_backup,
    "strays": strays,
    "machine": machine,
    "hot-journal": hot_journal,
    "odd-tabs": odd_tabs,
    "big-manifest": big_manifest,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["mac-home", "windows-user", "backup", "encrypted",
                                         "damaged-backup", "strays", "hot-journal", "odd-tabs",
                                         "big-manifest", "set"])
    parser.add_argument("out")
    parser.add_argument("--names-in-wal", action="store_true")
    parser.add_argument("--no-tabs", action="store_true")
    parser.add_argument("--old-plist", action="store_true")
    parser.add_argument("--no-wal", action="store_true")
    parser.add_argument("--ipad", action="store_true")
    args = parser.parse_args()
    if args.kind == "mac-home":
        mac_home(args.out, args.names_in_wal, args.no_tabs, args.old_plist)
    elif args.kind == "windows-user":
        windows_user(args.out)
    elif args.kind == "backup":
        backup(args.out, args.no_wal, args.ipad)
    elif args.kind == "encrypted":
        encrypted(args.out)
    elif args.kind == "damaged-backup":
        damaged_backup(args.out)
    elif args.kind == "strays":
        strays(args.out)
    elif args.kind == "set":
        shutil.rmtree(args.out, ignore_errors=True)
        for name, make in SET.items():
            make(os.path.join(args.out, name))
    else:
        globals()[args.kind.replace("-", "_")](args.out)


if __name__ == "__main__":
    main()
