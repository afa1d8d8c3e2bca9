// Sets two values on `d`, then registers an empty handler.
void wire(Demo& d) {
  d.set_count(2);
  d.set_cache_key("k");
  d.on_pressed([] {});
}
