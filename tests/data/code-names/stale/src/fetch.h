// The code took the other name: the row should have gone.
void pop3_fetch();
