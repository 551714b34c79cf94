// Sends failures nobody handled to the product's team: each distinct message at
// most once every ten minutes, at most 20 reports per page load, never shown
// to the user and never retried.
import type { HttpFetch } from '$lib/account/http';

export const CRASH_SOURCE = 'native';
const SAME_MESSAGE_MS = 600_000;
const MAX_REPORTS = 20;

const IGNORED: RegExp[] = [
	/ResizeObserver loop/i,
	/AbortError/i,
	/^TypeError: (Failed to fetch|Load failed|NetworkError)/i,
	/quilo-api answered 401/i
];

export const isIgnored = (message: string): boolean => IGNORED.some((p) => p.test(message));

export interface Failure {
	message: string;
	stack?: string;
}

/** Message and stack of anything thrown. */
export function describeFailure(value: unknown): Failure {
	if (value instanceof Error) {
		return {
			message: `${value.name}: ${value.message}`,
			...(value.stack ? { stack: value.stack } : {})
		};
	}
	return { message: String(value) };
}

/** Message and stack of a window "error" event. */
export function describeErrorEvent(event: {
	error?: unknown;
	message?: string;
	filename?: string;
	lineno?: number;
	colno?: number;
}): Failure {
	if (event.error instanceof Error) return describeFailure(event.error);
	const failure: Failure = { message: event.message ?? '' };
	if (event.filename)
		failure.stack = `at ${event.filename}:${event.lineno ?? 0}:${event.colno ?? 0}`;
	return failure;
}

/** The native crash report's first line is the message, the rest the stack. */
export function splitCrashReport(text: string): Failure {
	const [message = '', ...rest] = text.split('\n');
	return { message, stack: rest.join('\n') };
}

export interface ReporterDeps {
	inShell: () => boolean;
	http: HttpFetch;
	apiBase: () => string;
	accessToken: () => Promise<string | null>;
	appVersion: () => Promise<string>;
	osText: () => Promise<string>;
	location: () => { pathname: string; search: string };
	now?: () => number;
}

export class ErrorReporter {
	private readonly sent = new Map<string, number>();
	private count = 0;
	private system: Promise<{ version: string; os: string }> | null = null;
	private readonly now: () => number;

	constructor(private readonly deps: ReporterDeps) {
		this.now = deps.now ?? (() => Date.now());
	}

	private readSystem(): Promise<{ version: string; os: string }> {
		this.system ??= Promise.all([
			this.deps.appVersion().catch(() => ''),
			this.deps.osText().catch(() => '')
		]).then(([version, os]) => ({ version, os }));
		return this.system;
	}

	/** Never fails. */
	async reportError(source: string, message: string, stack?: string): Promise<void> {
		try {
			if (!this.deps.inShell() || !message || isIgnored(message)) return;
			const now = this.now();
			const last = this.sent.get(message);
			if ((last !== undefined && now - last < SAME_MESSAGE_MS) || this.count >= MAX_REPORTS) return;
			// Counted before sending, so two reports of one message at once send once.
			this.sent.set(message, now);
			this.count += 1;
			const token = await this.deps.accessToken().catch(() => null);
			const { version, os } = await this.readSystem();
			const { pathname, search } = this.deps.location();
			const query = new URLSearchParams(search);
			const company = query.get('as') ?? query.get('company');
			const report: Record<string, string> = { source, message };
			if (stack !== undefined) report.stack = stack;
			report.version = version;
			report.os = os;
			report.route = pathname;
			if (company !== null) report.company = company;
			const headers: Record<string, string> = { 'Content-Type': 'application/json' };
			if (token) headers.Authorization = `Bearer ${token}`;
			await this.deps.http(`${this.deps.apiBase()}/errors`, {
				method: 'POST',
				headers,
				body: JSON.stringify(report)
			});
		} catch {
			// Reporting must never fail its caller; nothing is retried.
		}
	}

	/** Sends the native core's last crash report, if there is one. */
	async sendCrashReport(take: () => Promise<string | null>): Promise<void> {
		let text: string | null;
		try {
			text = await take();
		} catch {
			return;
		}
		if (!text) return;
		const { message, stack } = splitCrashReport(text);
		await this.reportError(CRASH_SOURCE, message, stack);
	}
}
