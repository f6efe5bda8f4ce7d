# The installed program reached from the keyboard and from a second start (shortcut_show), and
# every way it can end with copied texts not stored yet (endings), under Wine.
snippora_wine_e2e(shortcut_show 300)
snippora_wine_e2e(endings 480)
