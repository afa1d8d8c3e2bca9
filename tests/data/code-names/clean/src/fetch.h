/* Declares `pop3_sync`, which takes no arguments and returns nothing. */
void pop3_sync();
