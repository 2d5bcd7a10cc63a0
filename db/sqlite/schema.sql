-- Tables of the customer-service database, SQLite form.
--
-- Declared types matter: SQLite stores values by affinity, but the program recognises a
-- column's kind from its declared type (DATETIME, BOOLEAN, VARCHAR(n), TEXT, BLOB, REAL,
-- INTEGER). Dates are stored as text 'yyyy-mm-dd' or 'yyyy-mm-dd hh:mm:ss', which compares
-- correctly against the 'yyyy-mm-dd' literals of the program's statements; booleans are 0/1.
--
-- INTEGER PRIMARY KEY makes the key the rowid: lookups by key need no second index, and
-- link.Id is filled in by the database when an insert leaves it out.

CREATE TABLE client (
    Id INTEGER PRIMARY KEY NOT NULL,
    LookId VARCHAR(20),
    Name VARCHAR(50),
    Addr VARCHAR(50),
    Tel VARCHAR(50),
    Zip VARCHAR(6),
    MachineNo VARCHAR(50),
    InnerNo VARCHAR(50),
    OuterNo VARCHAR(50),
    Brand VARCHAR(20),
    Qty INTEGER,
    Price REAL,
    FixDate DATETIME,
    Fixman VARCHAR(50),
    UseArea REAL,
    BuyDate DATETIME,
    Shop VARCHAR(50),
    InvoiceNo VARCHAR(50),
    Note TEXT
);
-- No index on BuyDate: the full list ("order by BuyDate desc") reads every row, and walking
-- an index would fetch them in random order, about twice as slow as one scan and a sort.

CREATE TABLE servicing (
    Id INTEGER PRIMARY KEY NOT NULL,
    ClientId INTEGER,
    RepDate DATETIME,
    GoDate DATETIME,
    FixedDate DATETIME,
    Fixman VARCHAR(50),
    Reason VARCHAR(50),
    Solution VARCHAR(50),
    Details TEXT,
    Costs REAL
);
-- Moving through the client list reopens the current client's repairs and visits.
CREATE INDEX servicing_ClientId ON servicing (ClientId);

CREATE TABLE visit (
    Id INTEGER PRIMARY KEY NOT NULL,
    ClientId INTEGER,
    VizDate DATETIME,
    Vizman VARCHAR(50),
    VizStuff VARCHAR(250),
    VizSolution VARCHAR(250)
);
CREATE INDEX visit_ClientId ON visit (ClientId);

-- Password holds a libsodium Argon2id string (up to 128 characters), not the typed text.
CREATE TABLE operator (
    LoginId VARCHAR(20) PRIMARY KEY NOT NULL,
    Password VARCHAR(128),
    Name VARCHAR(20),
    Contact VARCHAR(20),
    Note VARCHAR(20),
    Rights TEXT
);

CREATE TABLE options (
    "Key" INTEGER PRIMARY KEY NOT NULL,
    List TEXT
);

CREATE TABLE keyvalue (
    KeyId INTEGER PRIMARY KEY NOT NULL,
    Vint INTEGER,
    Vstr TEXT,
    Vfloat REAL,
    Vbool BOOLEAN
);

CREATE TABLE report (
    Id INTEGER PRIMARY KEY NOT NULL,
    GrpId INTEGER,
    Title VARCHAR(255),
    Fr3File BLOB
);

CREATE TABLE link (
    Id INTEGER PRIMARY KEY,
    GroupId INTEGER,
    Title VARCHAR(255),
    lpFile VARCHAR(1024),
    lpParameters VARCHAR(1024),
    Note VARCHAR(255)
);

-- Exactly one row, updated without a condition.
CREATE TABLE backup (
    TypeId INTEGER,
    BackDir VARCHAR(1024)
);

CREATE TABLE Company (
    Id INTEGER PRIMARY KEY NOT NULL,
    CompanyName VARCHAR(255),
    Manager VARCHAR(255),
    Tel VARCHAR(255),
    Fax VARCHAR(255),
    Address VARCHAR(255),
    Zip VARCHAR(255),
    Profile TEXT,
    UseCount INTEGER DEFAULT 0,
    Updated BOOLEAN DEFAULT 0
);

CREATE TABLE syscols (
    F02 INTEGER PRIMARY KEY NOT NULL,
    F06 TEXT
);
