// The icon of each request kind.
import type { Component } from 'svelte';
import BadgeEuro from '@lucide/svelte/icons/badge-euro';
import Ban from '@lucide/svelte/icons/ban';
import Calendar from '@lucide/svelte/icons/calendar';
import Clock from '@lucide/svelte/icons/clock';
import FileText from '@lucide/svelte/icons/file-text';
import Megaphone from '@lucide/svelte/icons/megaphone';
import MessageCircleQuestion from '@lucide/svelte/icons/message-circle-question-mark';
import MessageSquare from '@lucide/svelte/icons/message-square';
import PenLine from '@lucide/svelte/icons/pen-line';
import Plug from '@lucide/svelte/icons/plug';
import Scale from '@lucide/svelte/icons/scale';
import UserRound from '@lucide/svelte/icons/user-round';
import Wrench from '@lucide/svelte/icons/wrench';

export const KIND_ICONS: Record<string, Component> = {
	services: BadgeEuro,
	faq: MessageCircleQuestion,
	hours: Clock,
	policies: Scale,
	dont_say: Ban,
	handoff: UserRound,
	tone: MessageSquare,
	calendar: Calendar,
	correction: PenLine,
	document: FileText,
	tool: Wrench,
	activation: Plug,
	notice: Megaphone
};
