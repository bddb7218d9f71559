-- The site's shared data on a PostgreSQL server: the tables and fields the site's programs
-- use, as the encrypted file sQWDK.mdb holds them. "tarnbeck-db init URL" runs this in one
-- transaction. Names are unquoted, so they are lower case on the server; the programs'
-- queries name them the same way.

-- The data location: the programs read and update the first row, the one with the lowest
-- id (the file's first row by rowid).
CREATE TABLE Gate (
    id bigserial PRIMARY KEY,
    Path text
);

-- The companies, listed in ID order: byte order, as the file sorts them.
CREATE TABLE Company (
    ID text COLLATE "C",
    Name text
);

-- Log-ons: Status is 1 while the user is logged on. The users list reads the Status = 1
-- rows in Logon order, byte by byte as the file sorts them, which this index serves.
CREATE TABLE Rpt (
    Status integer,
    Logon text COLLATE "C",
    Name text,
    Mac text
);
CREATE INDEX rpt_status_logon ON Rpt (Status, Logon);
