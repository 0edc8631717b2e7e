// The "networkconnection" debugger page: every connection and acceptor record in handle order.
#include "net/NetworkConnectionNatives.h"

#include "net/NetworkConnections.h"
#include "net/layer/MabrinAcceptor.h"
#include "net/layer/MabrinConnection.h"

namespace {

// Maps a layer status to its column text by index, 0 giving "Connected" and 4 giving "Unable to
// Connect"; a status of 5 or more gives an empty cell instead of reading past the table.
const char* statusText(uint32_t status)
{
    static const char* const texts[] = { "Connected", "Pending", "Disconnected", "Not Connected", "Unable to Connect" };
    return status < 5 ? texts[status] : "";
}

// An acceptor row fills only two of the eight heading columns. A record whose acceptor was taken
// away shows the record's own handle, because there is no layer object left to ask.
void acceptorRow(CDebugPageWriter& writer, const AcceptorInfo& record)
{
    if (!record.acceptor) {
        writer.cell("%d", int32_t(record.handle()));
        writer.cell("No Mabrin Acceptor");
        return;
    }
    writer.cell("%d", int32_t(record.acceptor->userWord()));
    // A live acceptor shows "Accepting - n" with the accepts it has left, for example "Accepting -
    // 3".
    if (!record.acceptor->active())
        writer.cell("Not Accepting");
    else
        writer.cell("Accepting - %d", int32_t(record.acceptor->acceptsLeft()));
}

// A connection row fills all eight columns. The six counters are unsigned but are printed through
// int32_t, so a count above 2147483647 shows as negative.
void connectionRow(CDebugPageWriter& writer, const ConnectionInfo& record)
{
    PMabrinConnection* connection = record.connection.get();
    if (!connection) {
        writer.cell("%d", int32_t(record.handle()));
        writer.cell("No Mabrin Connection");
        return;
    }
    // For a connection, attachConnection set the user word to the record's handle, so this column
    // matches the map key.
    writer.cell("%d", int32_t(connection->userWord()));
    writer.cell("%s", statusText(connection->status()));
    for (const uint32_t value :
        { connection->bytesWaitingReceive(), connection->bytesWaitingSend(), connection->bytesReceived(),
            connection->bytesSent(), connection->messagesReceived(), connection->messagesSent() })
        writer.cell("%d", int32_t(value));
}

}

void networkConnectionPage(CDebugPageWriter* writer, int* args)
{
    // args[0] selects what is written: -1 writes only the link to this page, -2 writes nothing,
    // and any other value writes the full table.
    if (args[0] == -1) {
        writer->writeLine("&nbsp&nbsp<a href='vesko://networkconnection(0)'>Show Network Connection Info</a>");
        return;
    }
    if (args[0] == -2)
        return;
    writer->title("Network Connection Info");
    writer->beginTable();
    writer->beginRow();
    writer->rowAttributes("align=center");
    for (const char* heading : { "<b>Handle</b>", "<b>Connect Status</b>", "<b>Recv Waiting</b>", "<b>Send Waiting</b>",
             "<b>Received</b>", "<b>Sent</b>", "<b>Msg Received</b>", "<b>Msg Sent</b>" })
        writer->cell("%s", heading);
    writer->endRow();
    // connectionRecords is an ordered map, so rows come in ascending handle order. The
    // static_casts rely on isAcceptor matching the record's real type.
    for (const auto& [handle, record] : connectionRecords()) {
        writer->beginRow();
        if (record->isAcceptor())
            acceptorRow(*writer, static_cast<const AcceptorInfo&>(*record));
        else
            connectionRow(*writer, static_cast<const ConnectionInfo&>(*record));
        writer->endRow();
    }
    writer->endTable();
}
