#pragma once
// An engine header that names libpq's types without its header.
typedef struct pg_conn PGconn;
