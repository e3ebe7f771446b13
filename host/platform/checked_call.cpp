// The thunk that calls into a module and watches the stack pointer
// (checked_call.h), on 32-bit x86 only: elsewhere CheckedCallAvailable
// says there is none.
#include "checked_call.h"

#if defined(__i386__)
extern "C" int32_t SeCheckedCall(const void* fn, const uint32_t* args, int32_t count,
                                 int32_t* moved) __asm__("se_checked_call");

// The stack pointer is restored from EBP, which the frame owns, so a callee
// that pops its own arguments does no harm past the report. The stack is
// 16-byte aligned at the call, as the compiler's own code expects.
__asm__(".text\n"
        ".globl se_checked_call\n"
        "se_checked_call:\n"
        "    pushl %ebp\n"
        "    movl %esp, %ebp\n"
        "    pushl %ebx\n"
        "    pushl %esi\n"
        "    pushl %edi\n"
        "    subl $4, %esp\n" /* -16(%ebp): where a cdecl callee leaves ESP */
        "    movl 12(%ebp), %esi\n"
        "    movl 16(%ebp), %ecx\n"
        "    leal 0(,%ecx,4), %eax\n"
        "    movl %esp, %edx\n"
        "    subl %eax, %edx\n"
        "    andl $-16, %edx\n"
        "    addl %eax, %edx\n"
        "    movl %edx, %esp\n"
        "1:  testl %ecx, %ecx\n"
        "    jz 2f\n"
        "    pushl -4(%esi,%ecx,4)\n"
        "    decl %ecx\n"
        "    jmp 1b\n"
        "2:  movl %esp, -16(%ebp)\n"
        "    call *8(%ebp)\n"
        "    movl %esp, %edx\n"
        "    subl -16(%ebp), %edx\n"
        "    movl 20(%ebp), %ecx\n"
        "    movl %edx, (%ecx)\n"
        "    leal -12(%ebp), %esp\n"
        "    popl %edi\n"
        "    popl %esi\n"
        "    popl %ebx\n"
        "    popl %ebp\n"
        "    ret\n");
#endif

bool CheckedCallAvailable()
{
#if defined(__i386__)
    return true;
#else
    return false;
#endif
}

int32_t CheckedCall(const void* fn, const uint32_t* args, int32_t count, int32_t* moved)
{
#if defined(__i386__)
    return SeCheckedCall(fn, args, count, moved);
#else
    (void)fn;
    (void)args;
    (void)count;
    *moved = 0;
    return 0;
#endif
}
