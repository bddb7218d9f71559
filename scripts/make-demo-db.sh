#!/bin/sh
# Builds the demo database sQWDK.mdb (keyed like the site's real one) in the folder given
# as the first argument, replacing an old one: three companies, the data location in Gate,
# a dozen logged-on users (Thai and Latin names, several computers) and a few who have
# logged off, with the index on Rpt(Status, Logon) that every database the project makes
# gets. Needs the sqlcipher command-line tool.
set -eu

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 FOLDER" >&2
    exit 2
fi
if ! command -v sqlcipher >/dev/null 2>&1; then
    echo "$0: the sqlcipher command-line tool is missing (apt-get install sqlcipher)" >&2
    exit 1
fi

folder=$1
mkdir -p "$folder"
target="$folder/sQWDK.mdb"
# Built beside the target and renamed over it, so a failed run leaves the old file alone.
work="$folder/.sQWDK.mdb.$$"
trap 'rm -f "$work" "$work-journal"' EXIT
rm -f "$work" "$work-journal"

sqlcipher -bail "$work" <<'SQL' >/dev/null
PRAGMA key = 'qhtwKLD';
BEGIN;
CREATE TABLE Gate(Path TEXT);
CREATE TABLE Company(ID TEXT, Name TEXT);
CREATE TABLE Rpt(Status INTEGER, Logon TEXT, Name TEXT, Mac TEXT);
-- Rpt keeps every log-on ever made; the users list reads the few with Status 1 in Logon
-- order, which this index gives without reading the whole history.
CREATE INDEX RptStatusLogon ON Rpt(Status, Logon);

INSERT INTO Gate(Path) VALUES ('/srv/kavenda/data');

INSERT INTO Company(ID, Name) VALUES ('003', 'Northgate Logistics');
INSERT INTO Company(ID, Name) VALUES ('001', 'บริษัท สยามการค้า จำกัด');
INSERT INTO Company(ID, Name) VALUES ('002', 'Harbour Foods');

INSERT INTO Rpt(Status, Logon, Name, Mac) VALUES
    (1, '2026121207:58:41', 'สมชาย ใจดี', 'ACC-PC01'),
    (1, '2026121208:02:10', 'Anna Keller', 'ACC-PC02'),
    (1, '2026121208:15:02', 'วิไลวรรณ ศรีสุข', 'SALES-01'),
    (1, '2026121208:21:37', 'Tom Brennan', 'SALES-02'),
    (1, '2026121208:33:05', 'ประเสริฐ วงศ์ไทย', 'STORE-PC'),
    (1, '2026121208:47:59', 'Maria Lopez', 'ACC-PC03'),
    (1, '2026121209:05:18', 'นิภา แก้วมณี', 'HR-PC01'),
    (1, '2026121209:12:44', 'James Okafor', 'SALES-03'),
    (1, '2026121209:30:00', 'กิตติพงษ์ มั่นคง', 'ACC-PC04'),
    (1, '2026121210:01:26', 'Lena Fischer', 'HR-PC02'),
    (1, '2026121210:45:13', 'สุดารัตน์ บุญมา', 'STORE-PC2'),
    (1, '2026121211:20:07', 'admin', 'SERVER01'),
    (0, '2026121207:30:12', 'Peter Hall', 'ACC-PC05'),
    (0, '2026121118:02:55', 'อรุณี ทองดี', 'SALES-04'),
    (0, '2026121117:45:20', 'Chen Wei', 'HR-PC03');
COMMIT;
SQL

mv -f "$work" "$target"
echo "demo database written to $target"
