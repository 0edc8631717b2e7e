// Connection records and their receive queues.
#include "net/ConnectionInfo.h"

#include "vm/VeskoValue.h"
#include "vm/VmInterface.h"

namespace {

void lockValue(const ReceivedValue& value, int lock)
{
    if (value.type == VESKO_OBJECT)
        vmLockObject(value.handle, lock);
    else
        vmLockArray(value.handle, lock);
}

}

ConnectionInfo::~ConnectionInfo()
{
    for (const ReceivedValue& value : m_queue)
        lockValue(value, 0);
}

void ConnectionInfo::queueValue(uint32_t type, uint32_t handle)
{
    const ReceivedValue value { type, handle };
    lockValue(value, 1);
    m_queue.push_back(value);
}

uint32_t ConnectionInfo::frontType() const
{
    return m_queue.empty() ? 0 : m_queue.front().type;
}

uint32_t ConnectionInfo::takeValue(uint32_t type)
{
    if (m_queue.empty() || m_queue.front().type != type)
        return 0;
    const ReceivedValue value = m_queue.front();
    m_queue.pop_front();
    lockValue(value, 0);
    return value.handle;
}
