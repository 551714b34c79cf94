// The calendar screen's state: the shown month and its events, the selected
// day, the new-event form. A month's answer that arrives after another month
// is shown is dropped; a removal that fails comes back only into the month it
// was made in.
import {
	addMonths,
	EVENT_KINDS,
	firstOfMonth,
	gridDays,
	monthKey,
	requestRange,
	sortByTime,
	startOf,
	dayText,
	toEvent,
	toEvents,
	type CalendarEvent,
	type EventKind
} from './calendar';

export interface CalendarApi {
	calendar: (from: string, to: string, signal?: AbortSignal) => Promise<unknown[]>;
	addCalendarEvent: (event: {
		title: string;
		startsAt: number;
		endsAt: number;
		kind: EventKind;
	}) => Promise<unknown>;
	removeCalendarEvent: (id: string) => Promise<void>;
}

export interface CalendarDeps {
	api: CalendarApi;
	failed: (error: unknown) => void;
	added: () => void;
	now?: () => Date;
}

export interface EventForm {
	title: string;
	day: string;
	time: string;
	minutes: string;
	kind: EventKind;
}

const blankForm = (day = ''): EventForm => ({
	title: '',
	day,
	time: '10:00',
	minutes: '60',
	kind: 'appuntamento'
});

export class CalendarState {
	readonly today: Date;
	month: Date = $state(new Date(0));
	events: CalendarEvent[] | null = $state.raw(null);
	selected: Date | null = $state(null);
	form: EventForm = $state(blankForm());
	formOpen = $state(false);
	saving = $state(false);
	days: Date[] = $derived(gridDays(this.month));

	private generation = 0;
	private controller: AbortController | null = null;

	constructor(private readonly deps: CalendarDeps) {
		this.today = (deps.now ?? (() => new Date()))();
		this.month = firstOfMonth(this.today);
	}

	/** Asks the server for the whole grid of the shown month. */
	async load(): Promise<void> {
		const generation = ++this.generation;
		this.controller?.abort();
		const controller = new AbortController();
		this.controller = controller;
		this.events = null;
		const { from, to } = requestRange(gridDays(this.month));
		try {
			const list = await this.deps.api.calendar(String(from), String(to), controller.signal);
			if (generation !== this.generation) return;
			this.events = toEvents(list);
		} catch (error) {
			if (generation !== this.generation) return;
			this.events = [];
			this.deps.failed(error);
		}
	}

	/** Shows another month; its events load only when the month really changes. */
	show(month: Date): void {
		const next = firstOfMonth(month);
		if (monthKey(next) === monthKey(this.month) && this.events !== null) return;
		this.month = next;
		void this.load();
	}

	prev = () => this.show(addMonths(this.month, -1));
	next = () => this.show(addMonths(this.month, 1));
	current = () => this.show(this.today);

	openForm(date: Date): void {
		this.form = blankForm(dayText(date));
		this.selected = null;
		this.formOpen = true;
	}

	get canSave(): boolean {
		return !!this.form.title.trim() && !!this.form.day && !this.saving;
	}

	async save(): Promise<void> {
		const title = this.form.title.trim();
		const start = startOf(this.form.day, this.form.time);
		const minutes = Number(this.form.minutes);
		const kind = EVENT_KINDS.find((k) => k === this.form.kind);
		if (!title || !start || !kind || !Number.isInteger(minutes) || minutes <= 0 || this.saving)
			return;
		this.saving = true;
		const startsAt = Math.floor(start.getTime() / 1000);
		try {
			const created = toEvent(
				await this.deps.api.addCalendarEvent({
					title,
					startsAt,
					endsAt: startsAt + minutes * 60,
					kind
				})
			);
			if (created && this.events && !this.events.some((e) => e.id === created.id))
				this.events = sortByTime([...this.events, created]);
			this.formOpen = false;
			this.deps.added();
		} catch (error) {
			this.deps.failed(error);
		} finally {
			this.saving = false;
		}
	}

	async remove(event: CalendarEvent): Promise<void> {
		const events = this.events;
		if (!events) return;
		const from = monthKey(this.month);
		const index = events.findIndex((e) => e.id === event.id);
		this.events = events.filter((e) => e.id !== event.id);
		try {
			await this.deps.api.removeCalendarEvent(event.id);
		} catch (error) {
			const now = this.events;
			if (monthKey(this.month) === from && now && !now.some((e) => e.id === event.id)) {
				const back = [...now];
				back.splice(Math.min(Math.max(index, 0), back.length), 0, event);
				this.events = back;
			}
			this.deps.failed(error);
		}
	}
}
