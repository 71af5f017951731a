// toollink: drives a running development build over its tool link.
//
//   toollink [-a ADDRESS] [-p FIRST-LAST] [-c "COMMAND LINE"] [-w MS] ACTION...
//
// Actions, run in order: "echo" (sends message 4 and waits for the answer),
// "quit" (message 3), "send ID TYPE [HEX]" (one message with a payload given
// as hex bytes), "listen" (prints every message that arrives within -w ms).

#include "toollink/ToolLinkClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void ToolLinkPrint(const kiv::tool::ToolLinkClient::Message& m)
{
    std::printf("message %u type %u length %u", unsigned(m.header.id), unsigned(m.header.type),
                unsigned(m.header.length));
    for (size_t i = 0; i < m.payload.size() && i < 64; ++i)
        std::printf("%s%02x", i ? "" : " ", m.payload[i]);
    std::printf("\n");
}

bool ToolLinkParseHex(const char* text, std::vector<uint8_t>& out)
{
    const size_t n = std::strlen(text);
    if (n % 2 || n / 2 > 0xFFFF)
        return false;
    for (size_t i = 0; i < n; i += 2)
    {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        const long v = std::strtol(pair, &end, 16);
        if (*end)
            return false;
        out.push_back(uint8_t(v));
    }
    return true;
}

int ToolLinkUsage()
{
    std::fprintf(stderr, "usage: toollink [-a ADDRESS] [-p FIRST-LAST] [-c \"COMMAND LINE\"] [-w MS] "
                         "(echo | quit | send ID TYPE [HEX] | listen)...\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    const char* address = "127.0.0.1";
    unsigned first = 1520, last = 1530;
    const char* commandLine = "";
    int waitMs = 1000;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2)
    {
        if (!std::strcmp(argv[i], "-a"))
            address = argv[i + 1];
        else if (!std::strcmp(argv[i], "-p") && std::sscanf(argv[i + 1], "%u-%u", &first, &last) == 2)
            ;
        else if (!std::strcmp(argv[i], "-c"))
            commandLine = argv[i + 1];
        else if (!std::strcmp(argv[i], "-w"))
            waitMs = std::atoi(argv[i + 1]);
        else
            return ToolLinkUsage();
    }
    if (i >= argc || first > 65535 || last > 65535 || first > last)
        return ToolLinkUsage();

    kiv::tool::ToolLinkClient client;
    if (!client.Connect(address, uint16_t(first), uint16_t(last), waitMs) || !client.SendCommandLine(commandLine))
    {
        std::fprintf(stderr, "toollink: no game answered on %s ports %u-%u\n", address, first, last);
        return 1;
    }
    std::printf("connected on port %u\n", unsigned(client.GetPort()));
    kiv::tool::ToolLinkClient::Message m;
    for (; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "echo"))
        {
            if (!client.Send(4, 0) || !client.ReceiveId(4, m, waitMs))
                return std::fprintf(stderr, "toollink: no echo\n"), 1;
            std::printf("echo answered\n");
        }
        else if (!std::strcmp(argv[i], "quit"))
            client.Send(3, 0);
        else if (!std::strcmp(argv[i], "send") && i + 2 < argc)
        {
            std::vector<uint8_t> payload;
            const unsigned id = unsigned(std::strtoul(argv[i + 1], nullptr, 0));
            const unsigned type = unsigned(std::strtoul(argv[i + 2], nullptr, 0));
            i += 2;
            if (i + 1 < argc && ToolLinkParseHex(argv[i + 1], payload))
                ++i;
            if (id > 0xFFFF || !client.Send(uint16_t(id), type, payload.data(), uint16_t(payload.size())))
                return std::fprintf(stderr, "toollink: send failed\n"), 1;
        }
        else if (!std::strcmp(argv[i], "listen"))
        {
            while (client.Receive(m, waitMs))
                ToolLinkPrint(m);
        }
        else
            return ToolLinkUsage();
    }
    return 0;
}
