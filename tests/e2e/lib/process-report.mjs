// What a stalled program and its children are doing, for a failure message:
// a process and every descendant with its state, each thread's state and the
// kernel function it waits in, and, where gdb is installed, a short stack of
// every thread. Read from /proc; nothing here changes the processes.
import { execFile } from 'node:child_process';
import { readFile, readdir, readlink } from 'node:fs/promises';
import { descendants, processInfo } from './processes.mjs';

const read = (path) => readFile(path, 'utf8').catch(() => '');

// `root` and every descendant still there, each with its command name.
async function family(root) {
	const found = [];
	for (const pid of [root, ...(await descendants(root))]) {
		const info = await processInfo(pid);
		if (info) found.push({ ...info, comm: (await read(`/proc/${pid}/comm`)).trim() });
	}
	return found;
}

async function threads(pid) {
	const lines = [];
	for (const tid of await readdir(`/proc/${pid}/task`).catch(() => [])) {
		const stat = await read(`/proc/${pid}/task/${tid}/stat`);
		const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
		const state = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0];
		const wchan = (await read(`/proc/${pid}/task/${tid}/wchan`)) || '-';
		lines.push(`    ${tid} ${comm} ${state} ${wchan}`);
	}
	return lines;
}

// Each open descriptor, with the path of a local socket where it has one
// (the display's, the session bus's, a pipe to a child…).
async function descriptors(pid) {
	const unix = new Map();
	for (const line of (await read('/proc/net/unix')).split('\n').slice(1)) {
		const fields = line.trim().split(/\s+/);
		if (fields.length >= 8) unix.set(fields[6], fields[7]);
	}
	const lines = [];
	for (const fd of await readdir(`/proc/${pid}/fd`).catch(() => [])) {
		const target = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => '?');
		const inode = /^socket:\[(\d+)\]$/.exec(target)?.[1];
		lines.push(`${fd}=${target}${inode && unix.has(inode) ? ` ${unix.get(inode)}` : ''}`);
	}
	const syscall = (await read(`/proc/${pid}/syscall`)).trim();
	return `    descriptors: ${lines.join(', ') || '-'}\n    system call: ${syscall || '-'}`;
}

function stacks(pid) {
	return new Promise((resolve) => {
		execFile(
			'gdb',
			// Symbols from the files' own tables only: reading the sanitizer
			// build's debug information takes longer than a failure should wait.
			['--readnever', '-p', String(pid), '-batch', '-nx', '-ex', 'thread apply all bt 12'],
			{ timeout: 45_000, maxBuffer: 4 << 20 },
			(error, stdout) => {
				const kept = (stdout ?? '')
					.split('\n')
					.filter((line) => /^(Thread|#)/.test(line))
					.map((line) => `    ${line.slice(0, 200)}`);
				if (kept.length === 0)
					return resolve(
						`    (no stacks: ${error?.killed ? 'gdb took too long' : (error?.code ?? 'none printed')})`
					);
				resolve(kept.join('\n'));
			}
		);
	});
}

/** A report of `root` and its descendants, for a failure. */
export async function processReport(root, { withStacks = true } = {}) {
	const list = await family(root);
	if (list.length === 0) return `process ${root} has gone`;
	const parts = [];
	for (const p of list) {
		parts.push(`  ${p.pid} ${p.comm} ${p.state} (parent ${p.ppid ?? '-'})`);
		parts.push(...(await threads(p.pid)));
		parts.push(await descriptors(p.pid));
		if (withStacks) parts.push(await stacks(p.pid));
	}
	return parts.join('\n');
}
