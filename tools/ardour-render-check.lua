-- Runs inside ardour7-lua (Ardour's headless Lua session tool); tools/ardour-render-check.sh calls
-- it once per step:
--   ardour7-lua ardour-render-check.lua pluck OUT.wav LEAD_SECONDS
--     writes the test signal: LEAD_SECONDS of silence, a two-second stereo pluck (a plucked
--     string, a slightly different one on each side, peaks near 0.8) and half a second of
--     silence, 48 kHz, 32-bit float; prints "FRAMES n"
--   ardour7-lua ardour-render-check.lua create SESSION_FOLDER WAV FRAMES BUFFER
--     a 48 kHz session on Ardour's dummy backend with one stereo track and the VST3 inserted at
--     its defaults, the WAV file as one region at the start of that track and the session range
--     over it
--   ardour7-lua ardour-render-check.lua export SESSION_FOLDER BUFFER OUT.wav PLAY
--     loads the session; when PLAY is "play", rolls the transport through the region first (the
--     plug-in then hears the pluck once before the export); then exports the session range
--     through Ardour's own export (the one the export dialog runs), 32-bit float WAV
--   ardour7-lua ardour-render-check.lua strip SESSION_FOLDER
--     removes the plug-in from the session: its export is then what Ardour feeds the plug-in
--   ardour7-lua ardour-render-check.lua compare INPUT.wav RENDER.wav EXPORT.wav
--     aligns the export to the renderer's output and prints where and how much they differ:
--       ALIGN onset=N lag=L        first sample of sound in the input; export sample = render + L
--       IDENTICAL frames=N         or
--       DIFFER first=A last=B span=N values=V max=X maxAt=M  (sample numbers relative to the onset)
--       LEVEL first1024 export=E render=R   RMS in dB of the first 1024 samples after the onset

io.stdout:setvbuf("no")

local step = arg[1]
local sessionName = "render-check"
local sampleRate = 48000
-- The export preset this script writes into Ardour's configuration folder (see the .sh file).
local presetId = "0f3c2a5e-5c51-4d2b-9a53-7d1e2f6b8c41"

local function startEngine(buffer)
    local backend = AudioEngine:set_backend("None (Dummy)", "", "")
    assert(backend ~= nil, "the dummy audio backend is not available")
    backend:set_device_name("Silence")
    backend:set_sample_rate(sampleRate)
    backend:set_buffer_size(buffer)
    assert(AudioEngine:start(false) == 0, "the audio engine did not start")
end

local function readFile(path)
    local f = assert(io.open(path, "rb"))
    local text = f:read("a")
    f:close()
    return text
end

local function writeFile(path, text)
    local f = assert(io.open(path, "wb"))
    f:write(text)
    f:close()
end

-- A 32-bit float WAV file: frames of channel values, each channel an array.
local function writeWav(path, channels, frames)
    local parts = {}
    for i = 1, frames do
        parts[i] = string.pack("<ff", channels[1][i], channels[2][i])
    end
    local data = table.concat(parts)
    -- RIFF, then the format (IEEE float, 2 channels, 18 bytes with cbSize), the frame count, the
    -- samples.
    local format = string.pack("<I4I2I2I4I4I2I2I2", 18, 3, 2, sampleRate, sampleRate * 8, 8, 32, 0)
    writeFile(path, "RIFF" .. string.pack("<I4", 4 + 26 + 12 + 8 + #data) .. "WAVE"
                  .. "fmt " .. format
                  .. "fact" .. string.pack("<I4I4", 4, frames)
                  .. "data" .. string.pack("<I4", #data) .. data)
end

local function readWav(path)
    local d = readFile(path)
    assert(d:sub(1, 4) == "RIFF" and d:sub(9, 12) == "WAVE", path .. " is not a WAV file")
    local pos, format, numChannels, bits, data = 13
    while pos + 8 <= #d do
        local id, size = d:sub(pos, pos + 3), string.unpack("<I4", d, pos + 4)
        if id == "fmt " then
            format, numChannels = string.unpack("<I2I2", d, pos + 8)
            bits = string.unpack("<I2", d, pos + 22)
            if format == 0xFFFE then format = string.unpack("<I2", d, pos + 32) end
        elseif id == "data" then
            data = d:sub(pos + 8, pos + 7 + size)
        end
        pos = pos + 8 + size + (size % 2)
    end
    assert(format == 3 and bits == 32 and data ~= nil, path .. " is not a 32-bit float WAV file")
    local frames = #data // (4 * numChannels)
    local channels = {}
    for c = 1, numChannels do channels[c] = {} end
    local layout = "<" .. string.rep("f", numChannels)
    local p = 1
    for i = 1, frames do
        local v = table.pack(string.unpack(layout, data, p))
        for c = 1, numChannels do channels[c][i] = v[c] end
        p = p + 4 * numChannels
    end
    assert(numChannels >= 2, path .. " is not stereo")
    return { frames = frames, ch = channels }
end

-- A plucked string (Karplus-Strong) at freq Hz, `length` samples, from a fixed noise burst.
local function pluckedString(freq, seed, length)
    local period = math.floor(sampleRate / freq + 0.5)
    local line, x = {}, seed
    for i = 1, period do
        x = (x * 1103515245 + 12345) % 2147483648
        line[i] = x / 1073741824.0 - 1.0
    end
    local out, index = {}, 1
    for i = 1, length do
        local nextIndex = index % period + 1
        out[i] = 0.8 * line[index]
        line[index] = 0.996 * 0.5 * (line[index] + line[nextIndex])
        index = nextIndex
    end
    return out
end

local function makePluck(path, leadSeconds)
    local lead, body, tail = math.floor(leadSeconds * sampleRate + 0.5), 2 * sampleRate, sampleRate // 2
    local strings = { pluckedString(196.0, 1, body), pluckedString(196.0 * 1.003, 7, body) }
    local channels = { {}, {} }
    for c = 1, 2 do
        for i = 1, lead + body + tail do
            channels[c][i] = (i > lead and i <= lead + body) and strings[c][i - lead] or 0.0
        end
    end
    writeWav(path, channels, lead + body + tail)
    print("FRAMES " .. (lead + body + tail))
end

-- ardour7-lua has no import call, so the file goes into the session file as Ardour writes an
-- imported file there: one source per channel, a whole-file region, the same region on the
-- track's playlist (with Ardour's default fades) and the session range over it.
local function addRegion(folder, wav, frames)
    local path = folder .. "/" .. sessionName .. ".ardour"
    local xml = readFile(path)
    local counter = tonumber(xml:match('id%-counter="(%d+)"'))
    local function newId()
        counter = counter + 1
        return tostring(counter)
    end
    local left, right, whole, placed, range = newId(), newId(), newId(), newId(), newId()
    local function source(id, channel)
        return string.format('<Source name="%s" type="audio" flags="" id="%s" captured-for="" take-id="" '
                             .. 'channel="%d" origin="" gain="1"/>', wav, id, channel)
    end
    -- A region as Ardour 7 saves an imported one, with its default fades (64 samples) active.
    local regionAttributes = table.concat({
        'name="pluck" muted="0" opaque="1" locked="0" video-locked="0" automatic="0"',
        'whole-file="%d" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0"',
        'hidden="0" position-locked="0" valid-transients="0" start="0" length="%d" position="0"',
        'sync-position="0" ancestral-start="0" ancestral-length="0" stretch="1" shift="1"',
        'layering-index="0" envelope-active="0" default-fade-in="0" default-fade-out="0"',
        'fade-in-active="1" fade-out-active="1" scale-amplitude="1" id="%s" type="audio"',
        'first-edit="nothing" source-0="%s" source-1="%s" master-source-0="%s" master-source-1="%s"',
        'channels="2"',
    }, " ")
    local function region(id, wholeFile)
        local attributes = string.format(regionAttributes, wholeFile, frames, id, left, right, left, right)
        return "<Region " .. attributes .. "/>"
    end
    local replaced
    xml, replaced = xml:gsub("<Sources/>", function()
        return "<Sources>\n    " .. source(left, 0) .. "\n    " .. source(right, 1) .. "\n  </Sources>"
    end, 1)
    assert(replaced == 1, "no empty source list in the session file")
    xml = xml:gsub("<Regions/>", function()
        return "<Regions>\n    " .. region(whole, 1) .. "\n  </Regions>"
    end, 1)
    xml, replaced = xml:gsub('(<Playlist id="%d+" name="Pluck"[^>]-)/>', function(open)
        return open .. ">\n      " .. region(placed, 0) .. "\n    </Playlist>"
    end, 1)
    assert(replaced == 1, "the track's playlist is not in the session file")
    xml = xml:gsub("<Locations/>", function()
        return string.format('<Locations>\n    <Location id="%s" name="session" start="0" end="%d" '
                             .. 'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>',
                             range, frames)
    end, 1)
    xml = xml:gsub('id%-counter="%d+"', 'id-counter="' .. (counter + 1) .. '"', 1)
    writeFile(path, xml)
end

local function create(folder, wav, frames, buffer)
    assert(os.execute("rm -rf '" .. folder .. "'"))
    startEngine(buffer)
    local session = create_session(folder, sessionName, sampleRate)
    assert(session ~= nil, "the session could not be created")
    local track = session:new_audio_track(2, 2, nil, 1, "Pluck", ARDOUR.PresentationInfo.max_order,
                                          ARDOUR.TrackMode.Normal, true):front()
    local plugin = ARDOUR.LuaAPI.new_plugin(session, "Mottlewisp", ARDOUR.PluginType.VST3, "")
    assert(not plugin:isnil(), "Ardour did not find the VST3 plug-in")
    assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in could not be inserted")
    session:save_state("", false, false, false, false, false)
    close_session()
    addRegion(folder, wav, frames)

    -- Loaded back, the session must hold the region where it was put.
    session = load_session(folder, sessionName)
    assert(session ~= nil, "the session with the region could not be loaded")
    local found = false
    for route in session:get_tracks():iter() do
        for r in route:to_track():playlist():region_list():iter() do
            found = found or (r:position():samples() == 0 and r:length():samples() == frames)
        end
    end
    assert(found, "the region did not load")
    close_session()
end

-- The same session without the plug-in: what Ardour feeds the plug-in, exported.
local function strip(folder)
    startEngine(1024)
    local session = load_session(folder, sessionName)
    assert(session ~= nil, "the session could not be loaded")
    for route in session:get_routes():iter() do
        local proc = route:nth_plugin(0)
        if not proc:isnil() then
            assert(route:remove_processor(proc, nil, true) == 0, "the plug-in could not be removed")
        end
    end
    session:save_state("", false, false, false, false, false)
    close_session()
end

local function export(folder, buffer, out, play)
    startEngine(buffer)
    local session = load_session(folder, sessionName)
    assert(session ~= nil, "the session could not be loaded")
    sleep(1)
    if play then
        local ui = ARDOUR.TransportRequestSource.TRS_UI
        session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ui)
        sleep(1)
        session:request_roll(ui)
        sleep(4)
        session:request_stop(false, false, ui)
        sleep(1)
    end
    -- The file is named by the export's own rules; it is written into a folder of its own and
    -- moved to OUT.
    local folderOut = out .. ".d"
    assert(os.execute("rm -rf '" .. folderOut .. "' && mkdir -p '" .. folderOut .. "'"))
    local e = session:simple_export()
    assert(e:set_preset(presetId), "the export preset is missing")
    e:set_folder(folderOut)
    assert(e:run_export(), "the export failed")
    close_session()
    local list = io.popen("ls '" .. folderOut .. "'")
    local written = list:read("l")
    list:close()
    assert(written ~= nil and written:match("%.wav$"), "the export wrote no WAV file")
    assert(os.rename(folderOut .. "/" .. written, out))
    assert(os.remove(folderOut))
end

local function rmsDb(w, from, length, lag)
    local sum = 0
    for i = from, from + length - 1 do
        for c = 1, 2 do
            local v = w.ch[c][i + lag] or 0
            sum = sum + v * v
        end
    end
    return sum > 0 and 10 * math.log(sum / (2 * length), 10) or -math.huge
end

local function compare(inputPath, renderPath, exportPath)
    local input, render, exported = readWav(inputPath), readWav(renderPath), readWav(exportPath)
    local onset
    for i = 1, input.frames do
        if input.ch[1][i] ~= 0 or input.ch[2][i] ~= 0 then
            onset = i
            break
        end
    end
    assert(onset ~= nil, "the input is silent")

    -- The export may start later or earlier than the render (latency, a different range): the
    -- lag that matches a stretch well after the onset.
    local bestError, lag = math.huge, 0
    local from = math.min(onset + sampleRate // 2, render.frames - 4096)
    for l = -2048, 2048 do
        local err = 0
        for i = from, from + 4095 do
            local e = exported.ch[1][i + l]
            err = err + (e and math.abs(e - render.ch[1][i]) or 1)
        end
        if err < bestError then bestError, lag = err, l end
    end
    print(string.format("ALIGN onset=%d lag=%d", onset, lag))

    local first, last, maxDiff, maxAt, values = nil, nil, 0, 0, 0
    local frames = 0
    for i = 1, render.frames do
        local j = i + lag
        if j >= 1 and j <= exported.frames then
            frames = frames + 1
            for c = 1, 2 do
                local d = math.abs(exported.ch[c][j] - render.ch[c][i])
                if d ~= 0 then
                    first = first or i
                    last = i
                    values = values + 1
                    if d > maxDiff then maxDiff, maxAt = d, i end
                end
            end
        end
    end
    if first == nil then
        print(string.format("IDENTICAL frames=%d", frames))
    else
        print(string.format("DIFFER first=%d last=%d span=%d values=%d max=%.6g (%.1f dB) maxAt=%d",
                            first - onset, last - onset, last - first + 1, values, maxDiff,
                            20 * math.log(maxDiff, 10), maxAt - onset))
    end
    print(string.format("LEVEL first1024 export=%.3f render=%.3f", rmsDb(exported, onset, 1024, lag),
                        rmsDb(render, onset, 1024, 0)))
end

if step == "pluck" then
    makePluck(arg[2], tonumber(arg[3]))
elseif step == "create" then
    create(arg[2], arg[3], tonumber(arg[4]), tonumber(arg[5]))
elseif step == "strip" then
    strip(arg[2])
elseif step == "export" then
    export(arg[2], tonumber(arg[3]), arg[4], arg[5] == "play")
elseif step == "compare" then
    compare(arg[2], arg[3], arg[4])
else
    error("unknown step " .. tostring(step))
end
