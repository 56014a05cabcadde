-- Runs inside ardour7-lua (Ardour's headless Lua session tool); tools/ardour-lv2-check.sh calls it.
--   ardour7-lua ardour-lv2-check.lua FORMAT PHASE SESSION_FOLDER
-- FORMAT is LV2 or VST3. PHASE "create" makes a session with one stereo track, inserts the
-- plug-in, reads every control as Ardour holds it, sets four of them, reads again and saves;
-- PHASE "reload" loads that session again, reads once more and saves. Lines it prints:
--   SUMMARY FORMAT WHEN controls=N as-in-plugin=N zero-instead=N
--     controls Ardour offers for the plug-in, how many of them read what the plug-in holds,
--     and how many read 0 where the plug-in holds something else;
--   VALUE FORMAT WHEN "NAME" ardour=X plugin=Y   for each of the four controls set;
--   STATE LV2 WHEN ID=VALUE ...   the same four as the plug-in's own saved state has them.
-- What the plug-in holds: its defaults after insertion, the values set here afterwards. For
-- the LV2 the STATE lines show it from the plug-in's own saved state.

io.stdout:setvbuf("no")

local format, phase, folder = arg[1], arg[2], arg[3]
assert(format == "LV2" or format == "VST3", "FORMAT must be LV2 or VST3")
assert(phase == "create" or phase == "reload", "PHASE must be create or reload")
assert(folder ~= nil, "SESSION_FOLDER is missing")

local sessionName = "mottlewisp-check"
local lv2Uri = "https://www.quiven.audio/plugins/mottlewisp"

-- The controls set, by the name both formats show and by parameter ID, with values in
-- Ardour's units for each (LV2 properties carry the plug-in's own units, VST3 parameters are
-- normalised; for these ranges of 0 to 1 and the switch both are the same number).
local chosen = {
    { name = "LowMid Grain Mix", id = "grainMix1", value = 0.8 },
    { name = "High Scatter", id = "grainScatter3", value = 0.5 },
    { name = "HiMid Gate On", id = "gateOn2", value = 1.0 },
    { name = "Mix", id = "masterMix", value = 0.35 },
}

local function startEngine()
    local backend = AudioEngine:set_backend("None (Dummy)", "", "")
    assert(backend ~= nil, "the dummy audio backend is not available")
    backend:set_device_name("Silence")
    backend:set_sample_rate(48000)
    backend:set_buffer_size(256)
    assert(AudioEngine:start(false) == 0, "the audio engine did not start")
end

-- Every control of the plug-in that Ardour offers for automation, by the plug-in's name for it
-- (the LV2 free-wheeling port is Ardour's own business, not a control of the plug-in).
local function controlsOf(insert)
    local byName, count = {}, 0
    local automatable = insert:to_automatable()
    for param in automatable:all_automatable_params():iter() do
        local ac = automatable:automation_control(param, false)
        if not ac:isnil() and ac:desc().label ~= "Free Wheeling" then
            count = count + 1
            byName[ac:desc().label] = ac
        end
    end
    return byName, count
end

local function near(a, b)
    return math.abs(a - b) <= 1e-4 * math.max(1.0, math.abs(b))
end

-- heldOf(name, control) is the value the plug-in holds at this point.
local function report(label, insert, heldOf)
    local byName, count = controlsOf(insert)
    local matching, zeroInstead = 0, 0
    for name, ac in pairs(byName) do
        local value, held = ac:get_value(), heldOf(name, ac)
        if near(value, held) then
            matching = matching + 1
        elseif value == 0 then
            zeroInstead = zeroInstead + 1
        end
    end
    print(string.format("SUMMARY %s %s controls=%d as-in-plugin=%d zero-instead=%d",
                        format, label, count, matching, zeroInstead))
    for _, c in ipairs(chosen) do
        local ac = byName[c.name]
        if ac == nil then
            print(string.format("VALUE %s %s \"%s\" missing", format, label, c.name))
        else
            print(string.format("VALUE %s %s \"%s\" ardour=%.4f plugin=%.4f", format, label, c.name,
                                ac:get_value(), heldOf(c.name, ac)))
        end
    end
end

local function defaultOf(_, ac)
    return ac:desc().normal
end

local function setValueOf(name, ac)
    for _, c in ipairs(chosen) do
        if c.name == name then return c.value end
    end
    return defaultOf(name, ac)
end

local function readFile(path)
    local f = io.open(path, "rb")
    if f == nil then return nil end
    local text = f:read("a")
    f:close()
    return text
end

-- The framework's MemoryBlock text form: "<byte count>.<characters>", six bits a character,
-- least significant bits first, from its own alphabet.
local function decodeFrameworkBase64(text)
    local count, chars = text:match("^(%d+)%.(.*)$")
    if count == nil then return nil end
    local alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    local index = {}
    for i = 1, #alphabet do index[alphabet:sub(i, i)] = i - 1 end
    local bytes, acc, bits = {}, 0, 0
    for ch in chars:gmatch(".") do
        local v = index[ch]
        if v == nil then return nil end
        acc = acc | (v << bits)
        bits = bits + 6
        while bits >= 8 do
            bytes[#bytes + 1] = string.char(acc & 0xff)
            acc = acc >> 8
            bits = bits - 8
        end
    end
    return table.concat(bytes):sub(1, tonumber(count))
end

-- The four values as the LV2 plug-in's own state, the one Ardour keeps for the session, has them.
local function reportPluginState(label)
    local session = readFile(folder .. "/" .. sessionName .. ".ardour") or ""
    local processorId = session:match("<Processor id=\"(%d+)\"[^>]-type=\"lv2\"")
    local stateDir = session:match("state%-dir=\"([^\"]+)\"")
    local ttl = processorId and stateDir
                and readFile(string.format("%s/plugins/%s/%s/state.ttl", folder, processorId, stateDir))
    local encoded = ttl and ttl:match(":StateString>%s*\"([^\"]+)\"")
    local blob = encoded and decodeFrameworkBase64(encoded)
    if blob == nil then
        print(string.format("STATE LV2 %s unreadable", label))
        return
    end
    local line = {}
    for _, c in ipairs(chosen) do
        local value = blob:match("<PARAM id=\"" .. c.id .. "\" value=\"([^\"]+)\"")
        line[#line + 1] = c.id .. "=" .. (value or "?")
    end
    print(string.format("STATE LV2 %s %s", label, table.concat(line, " ")))
end

local function findInsert(session)
    for route in session:get_routes():iter() do
        local proc = route:nth_plugin(0)
        if not proc:isnil() then
            return proc:to_insert()
        end
    end
    return nil
end

startEngine()

if phase == "create" then
    local session = create_session(folder, sessionName, 48000)
    assert(session ~= nil, "the session could not be created")
    local tracks = session:new_audio_track(2, 2, nil, 1, "Check", ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true)
    local track = tracks:front()

    local plugin
    if format == "LV2" then
        plugin = ARDOUR.LuaAPI.new_plugin(session, lv2Uri, ARDOUR.PluginType.LV2, "")
    else
        plugin = ARDOUR.LuaAPI.new_plugin(session, "Mottlewisp", ARDOUR.PluginType.VST3, "")
    end
    assert(not plugin:isnil(), "Ardour did not find the " .. format .. " plug-in")
    assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the plug-in could not be inserted")
    local insert = plugin:to_insert()

    sleep(1) -- the plug-in runs some blocks; whatever it sends has arrived
    report("insert", insert, defaultOf)

    local byName = controlsOf(insert)
    for _, c in ipairs(chosen) do
        local ac = byName[c.name]
        if ac ~= nil then
            ac:set_value(c.value, PBD.GroupControlDisposition.NoGroup)
        end
    end
    sleep(1)
    report("after-setting", insert, setValueOf)

    session:save_state("", false, false, false, false, false)
    if format == "LV2" then reportPluginState("after-setting") end
    close_session()
else
    local session = load_session(folder, sessionName)
    assert(session ~= nil, "the session could not be loaded")
    local insert = findInsert(session)
    assert(insert ~= nil and not insert:isnil(), "no plug-in in the reloaded session")
    sleep(1)
    report("after-reload", insert, setValueOf)
    session:save_state("", false, false, false, false, false)
    if format == "LV2" then reportPluginState("after-reload") end
    close_session()
end
