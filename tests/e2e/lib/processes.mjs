// Looking at the processes the app under test started, through /proc: the
// app's pid (a child of WebKitWebDriver), its descendants and their groups.
import { readFile, readdir, realpath, readlink } from 'node:fs/promises';

// { pid, ppid, pgrp, state } of one process, or null once it has gone.
export async function processInfo(pid) {
	let line;
	try {
		line = await readFile(`/proc/${pid}/stat`, 'utf8');
	} catch {
		return null;
	}
	// pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
	const rest = line.slice(line.lastIndexOf(')') + 2).split(' ');
	return { pid, state: rest[0], ppid: Number(rest[1]), pgrp: Number(rest[2]) };
}

export async function commandLine(pid) {
	try {
		return (await readFile(`/proc/${pid}/cmdline`, 'utf8')).split('\0').join(' ').trim();
	} catch {
		return '';
	}
}

async function childrenOf(pid) {
	const children = [];
	let tasks = [];
	try {
		tasks = await readdir(`/proc/${pid}/task`);
	} catch {
		return children;
	}
	for (const task of tasks) {
		try {
			const text = await readFile(`/proc/${pid}/task/${task}/children`, 'utf8');
			children.push(...text.split(' ').filter(Boolean).map(Number));
		} catch {
			// the thread ended meanwhile
		}
	}
	return children;
}

export async function descendants(pid) {
	const found = [];
	const queue = [pid];
	while (queue.length > 0) {
		for (const child of await childrenOf(queue.shift())) {
			found.push(child);
			queue.push(child);
		}
	}
	return found;
}

// The app's pid: the driver's child running the app's executable.
export async function appPid(driver, binary) {
	const wanted = await realpath(binary);
	for (const child of await childrenOf(driver.pid)) {
		try {
			if ((await readlink(`/proc/${child}/exe`)) === wanted) return child;
		} catch {
			// gone
		}
	}
	throw new Error('the app is not a child of WebKitWebDriver');
}

// Live (not zombie) processes whose group is one of `groups`.
export async function liveInGroups(groups) {
	const live = [];
	for (const name of await readdir('/proc')) {
		if (!/^\d+$/.test(name)) continue;
		const info = await processInfo(Number(name));
		if (info && groups.has(info.pgrp) && info.state !== 'Z' && info.state !== 'X') live.push(info);
	}
	return live;
}
