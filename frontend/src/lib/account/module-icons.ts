// The line icons a module can show, by the names the catalogue and the server use.
import type { Component } from 'svelte';
import LayoutTemplate from '@lucide/svelte/icons/layout-template';
import MessageSquareText from '@lucide/svelte/icons/message-square-text';
import Palette from '@lucide/svelte/icons/palette';
import MessageCircle from '@lucide/svelte/icons/message-circle';
import Send from '@lucide/svelte/icons/send';
import FileText from '@lucide/svelte/icons/file-text';
import Library from '@lucide/svelte/icons/library';
import Layers from '@lucide/svelte/icons/layers';
import ShieldCheck from '@lucide/svelte/icons/shield-check';
import Scale from '@lucide/svelte/icons/scale';
import ScanSearch from '@lucide/svelte/icons/scan-search';
import Rocket from '@lucide/svelte/icons/rocket';
import Landmark from '@lucide/svelte/icons/landmark';
import Newspaper from '@lucide/svelte/icons/newspaper';
import Receipt from '@lucide/svelte/icons/receipt';
import Workflow from '@lucide/svelte/icons/workflow';
import Plug from '@lucide/svelte/icons/plug';
import Globe from '@lucide/svelte/icons/globe';
import Monitor from '@lucide/svelte/icons/monitor';
import Smartphone from '@lucide/svelte/icons/smartphone';
import PanelsTopLeft from '@lucide/svelte/icons/panels-top-left';
import ShoppingBag from '@lucide/svelte/icons/shopping-bag';
import Store from '@lucide/svelte/icons/store';
import PenTool from '@lucide/svelte/icons/pen-tool';
import Sparkles from '@lucide/svelte/icons/sparkles';
import Building2 from '@lucide/svelte/icons/building-2';
import Briefcase from '@lucide/svelte/icons/briefcase';
import Utensils from '@lucide/svelte/icons/utensils';
import Hotel from '@lucide/svelte/icons/hotel';
import Car from '@lucide/svelte/icons/car';
import HeartPulse from '@lucide/svelte/icons/heart-pulse';
import GraduationCap from '@lucide/svelte/icons/graduation-cap';
import Camera from '@lucide/svelte/icons/camera';
import Music from '@lucide/svelte/icons/music';
import Leaf from '@lucide/svelte/icons/leaf';
import House from '@lucide/svelte/icons/house';
import Star from '@lucide/svelte/icons/star';

export const MODULE_ICON_COMPONENTS: Record<
	string,
	Component<{
		class?: string;
		size?: number;
		strokeWidth?: number;
		'aria-hidden'?: boolean | 'true' | 'false';
	}>
> = {
	'layout-template': LayoutTemplate,
	'message-square-text': MessageSquareText,
	palette: Palette,
	'message-circle': MessageCircle,
	send: Send,
	'file-text': FileText,
	library: Library,
	layers: Layers,
	'shield-check': ShieldCheck,
	scale: Scale,
	'scan-search': ScanSearch,
	rocket: Rocket,
	landmark: Landmark,
	newspaper: Newspaper,
	receipt: Receipt,
	workflow: Workflow,
	plug: Plug,
	globe: Globe,
	monitor: Monitor,
	smartphone: Smartphone,
	'panels-top-left': PanelsTopLeft,
	'shopping-bag': ShoppingBag,
	store: Store,
	'pen-tool': PenTool,
	sparkles: Sparkles,
	'building-2': Building2,
	briefcase: Briefcase,
	utensils: Utensils,
	hotel: Hotel,
	car: Car,
	'heart-pulse': HeartPulse,
	'graduation-cap': GraduationCap,
	camera: Camera,
	music: Music,
	leaf: Leaf,
	house: House,
	star: Star
};
