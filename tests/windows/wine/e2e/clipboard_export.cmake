# Marked clipboard contents end to end: a plain Win32 program (no Qt) fills the Windows clipboard
# with a text and the marks that ask clipboard histories to leave it out, and the installed
# program under Wine must store only the unmarked texts.
add_executable(clipboard_setter ${CMAKE_CURRENT_LIST_DIR}/clipboard_setter.c)
target_link_libraries(clipboard_setter PRIVATE shell32)
set_target_properties(clipboard_setter PROPERTIES AUTOMOC OFF)
snippora_wine_e2e(secret_marks 300 $<TARGET_FILE:clipboard_setter>)
