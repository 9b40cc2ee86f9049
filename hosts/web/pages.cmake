# The two programs' pages: program.html.in with each one's summary, its
# description and its keys. A row of keys with data-key also gives the
# on-screen key of that name, labelled with its data-action (pc.js builds
# them from the table, in its order; Esc apart from the others).
set(distance_demo_SUMMARY "a spinning cube lit by a light you move")
set(distance_demo_ABOUT [=[
      <p>An old PC demonstration of basic real-time 3D, running here on a small PC of its own. It shows its
        instructions in Spanish, then a cube that spins by itself. Each face is shaded by the angle and the distance
        between it and a point light; a small star marks where the light is.</p>
]=])
set(distance_demo_KEYS [=[
        <tr data-key="Enter" data-action="next colour"><td><kbd>Enter</kbd></td><td>the next colour: red, green, blue, yellow, then red again</td></tr>
        <tr data-key=" " data-action="turn the light"><td><kbd>Space</kbd></td><td>the light moves 2 degrees around the cube</td></tr>
        <tr data-key="q" data-action="light nearer"><td><kbd>Q</kbd></td><td>the light comes 1 % nearer</td></tr>
        <tr data-key="a" data-action="light farther"><td><kbd>A</kbd></td><td>the light goes 1 % farther away</td></tr>
        <tr data-key="r" data-action="light back"><td><kbd>R</kbd></td><td>the light goes back to where it started</td></tr>
        <tr data-key="Escape" data-action="end"><td><kbd>Esc</kbd></td><td>the end (exit code 0)</td></tr>
        <tr><td><kbd>Ctrl</kbd>+<kbd>Break</kbd></td><td>stops the program at once (exit code 255)</td></tr>
]=])

# The on-screen keys but Esc: how many (in one row under a wide screen), in
# how many columns and rows under a narrow one, and in how many columns
# beside the screen.
set(distance_demo_KEY_GRID "--key-count: 5; --key-columns: 3; --key-rows: 2; --side-columns: 2")
set(flat_demo_KEY_GRID "--key-count: 2; --key-columns: 2; --key-rows: 1; --side-columns: 2")

set(flat_demo_SUMMARY "a spinning pyramid shaded by a light you turn")
set(flat_demo_ABOUT [=[
      <p>An old PC demonstration of basic real-time 3D, running here on a small PC of its own. It shows its
        instructions in Spanish, then a square pyramid that spins by itself. Each face has one shade, set by the
        angle between it and the direction of the light; a small star marks that direction.</p>
]=])
set(flat_demo_KEYS [=[
        <tr data-key="Enter" data-action="next colour"><td><kbd>Enter</kbd></td><td>the next colour: red, green, blue, yellow, then red again</td></tr>
        <tr data-key=" " data-action="turn the light"><td><kbd>Space</kbd></td><td>the light turns 2 degrees around the pyramid</td></tr>
        <tr data-key="Escape" data-action="end"><td><kbd>Esc</kbd></td><td>the end (exit code 0)</td></tr>
        <tr><td><kbd>Ctrl</kbd>+<kbd>Break</kbd></td><td>stops the program at once (exit code 255)</td></tr>
]=])

foreach(PROGRAM ${DEMOS_PROGRAMS})
  set(SUMMARY ${${PROGRAM}_SUMMARY})
  set(ABOUT ${${PROGRAM}_ABOUT})
  set(KEYS ${${PROGRAM}_KEYS})
  set(KEY_GRID ${${PROGRAM}_KEY_GRID})
  configure_file(program.html.in ${site}/${PROGRAM}.html @ONLY)
endforeach()
