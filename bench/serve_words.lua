-- wrk script: GET /v1/define for a rotating list of words, one word a line in
-- the file named by LEXORA_WORDS. Each wrk thread starts at its own place.
local words = {}
for line in io.lines(os.getenv("LEXORA_WORDS")) do
  words[#words + 1] = line
end
local next_word = 1
local started = 0

function setup(thread)
  started = started + 1
  thread:set("offset", started * 7919)
end

function init(args)
  next_word = (offset or 0) % #words + 1
end

function request()
  local w = words[next_word]
  next_word = next_word % #words + 1
  return wrk.format("GET", "/v1/define?word=" .. w)
end
