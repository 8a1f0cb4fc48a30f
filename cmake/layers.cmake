# The layering of the tree, kept by the build:
#  - th_check_engine_links: an engine library (engine/, vocalizer/, sectioned/, filekeep/,
#    common/) may not link, directly or through others, a platform library or the packages only
#    platform/ may use. Checked when CMake configures; a violation stops it.
#  - th_write_include_map: every folder of a library may include headers only from the folders
#    of the libraries it links. The map of what each folder may include is written at configure
#    time; the ctest "layers" checks every quoted include against it (cmake/check_includes.cmake).

# Folders whose libraries make up the engine.
set(TH_ENGINE_FOLDERS engine vocalizer sectioned filekeep common)
# What no engine library may reach: our platform adapters, the application's own libraries, and
# the outside packages behind the adapters (as imported targets or as library files).
set(TH_PLATFORM_TARGETS "^(th_platform_.*|th_app|th_workbench)$")
set(TH_PLATFORM_PACKAGES "^PkgConfig::(SDL2|IMGUI|FFMPEG|SAMPLERATE|SNDFILE|GTK3|FONTCONFIG|GIO|X11)$")
set(TH_PLATFORM_FILES
    "(^|/|-l)(lib)?(SDL2|imgui|avformat|avcodec|avutil|swresample|samplerate|sndfile|gtk-3|gdk-3|fontconfig|gio-2.0|gobject-2.0|glib-2.0)([.-]|$)")

# th_layer(<target> DIRS <folders...>): records which source folders a target is built from.
function(th_layer target)
    cmake_parse_arguments(A "" "" "DIRS" ${ARGN})
    set_property(TARGET ${target} PROPERTY TH_DIRS ${A_DIRS})
    set_property(GLOBAL APPEND PROPERTY TH_LAYERED_TARGETS ${target})
endfunction()

# The items a target links, PUBLIC, PRIVATE and INTERFACE alike, without generator expressions
# around them.
function(th_link_items target out)
    set(items)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(linked ${target} LINK_LIBRARIES)
        if(linked)
            list(APPEND items ${linked})
        endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
        list(APPEND items ${interface})
    endif()
    set(plain)
    foreach(item IN LISTS items)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(NOT item MATCHES "^\\$<")
            list(APPEND plain "${item}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES plain)
    set(${out} ${plain} PARENT_SCOPE)
endfunction()

# Sets <out> to every target <target> reaches through its links, each once, and <chains_var> to
# the path by which each was first reached ("a -> b -> c"), for messages.
function(th_link_closure target out chains_var)
    set(seen)
    set(queue ${target})
    set(chain_${target} ${target})
    set(chains)
    while(queue)
        list(POP_FRONT queue current)
        th_link_items(${current} items)
        foreach(item IN LISTS items)
            if(item IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${item})
            set(chain_${item} "${chain_${current}} -> ${item}")
            list(APPEND chains "${chain_${item}}")
            if(TARGET ${item})
                list(APPEND queue ${item})
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
    set(${chains_var} ${chains} PARENT_SCOPE)
endfunction()

function(th_is_engine target out)
    get_target_property(dirs ${target} TH_DIRS)
    set(engine FALSE)
    if(dirs)
        set(engine TRUE)
        foreach(dir IN LISTS dirs)
            string(REGEX MATCH "^[^/]+" top "${dir}")
            if(NOT top IN_LIST TH_ENGINE_FOLDERS)
                set(engine FALSE)
            endif()
        endforeach()
    endif()
    set(${out} ${engine} PARENT_SCOPE)
endfunction()

function(th_check_engine_links)
    get_property(targets GLOBAL PROPERTY TH_LAYERED_TARGETS)
    set(problems)
    foreach(target IN LISTS targets)
        th_is_engine(${target} engine)
        if(NOT engine)
            continue()
        endif()
        th_link_closure(${target} reached chains)
        foreach(chain IN LISTS chains)
            # A chain whose last link is its first forbidden one: what lies behind such a link
            # follows from it.
            string(REPLACE " -> " ";" links "${chain}")
            list(POP_FRONT links)
            set(forbidden 0)
            foreach(item IN LISTS links)
                if(item MATCHES "${TH_PLATFORM_TARGETS}" OR item MATCHES "${TH_PLATFORM_PACKAGES}"
                   OR item MATCHES "${TH_PLATFORM_FILES}")
                    math(EXPR forbidden "${forbidden} + 1")
                endif()
            endforeach()
            list(GET links -1 last)
            if(forbidden EQUAL 1 AND (last MATCHES "${TH_PLATFORM_TARGETS}"
                                      OR last MATCHES "${TH_PLATFORM_PACKAGES}"
                                      OR last MATCHES "${TH_PLATFORM_FILES}"))
                list(APPEND problems "  ${chain}")
            endif()
        endforeach()
    endforeach()
    if(problems)
        list(JOIN problems "\n" text)
        message(FATAL_ERROR "engine libraries link the platform:\n${text}\n"
                            "The engine declares an interface instead; platform/ implements it.")
    endif()
endfunction()

# Writes <file>: one line per folder, "folder: allowed folders..." where the allowed folders are
# those of the folder's own target and of every target it links.
function(th_write_include_map file)
    get_property(targets GLOBAL PROPERTY TH_LAYERED_TARGETS)
    set(lines)
    foreach(target IN LISTS targets)
        get_target_property(own ${target} TH_DIRS)
        set(allowed ${own})
        th_link_closure(${target} reached chains)
        foreach(item IN LISTS reached)
            if(TARGET ${item})
                get_target_property(dirs ${item} TH_DIRS)
                if(dirs)
                    list(APPEND allowed ${dirs})
                endif()
            endif()
        endforeach()
        list(REMOVE_DUPLICATES allowed)
        list(SORT allowed)
        list(JOIN allowed " " allowed_text)
        foreach(dir IN LISTS own)
            list(APPEND lines "${dir}: ${allowed_text}")
        endforeach()
    endforeach()
    list(SORT lines)
    list(JOIN lines "\n" text)
    file(WRITE ${file} "${text}\n")
endfunction()
